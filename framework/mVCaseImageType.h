#pragma once
// The kinds of case photo. The case server lists their addresses under "photo1" to
// "photo11" in a numbering of its own (see mVRestfulApi::QueryPhotoUrl).

namespace mV
{
enum CaseImageType
{
    FrontalRepose = 1,  // "FrontalRepose.jpg"
    FrontalSmile = 2,   // "FrontalSmile.jpg"
    Profile = 3,        // "Profile.jpg"
    ProfileSmile = 4,   // "ProfileSmile.jpg"
    Upper = 5,          // "Upper.jpg"
    Lower = 6,          // "Lower.jpg"
    Right = 7,          // "Right.jpg"
    Anterior = 8,       // "Anterior.jpg"
    Left = 9,           // "Left.jpg"
    Cephalometric = 10, // "Cephalometric.jpg"
    Panoramic = 11      // "Panoramic.jpg"
};
} // namespace mV
