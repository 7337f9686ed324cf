#pragma once
// The appliance libraries installed beside the program, for the sample case: an attachment
// library (one "mva" file per shape in the folder "mva") and one bracket system (the zip file
// "mvb/<SystemName>", without extension, holding "<SystemName>/<tooth>.mvb" for every tooth).

#include <string>

class mVSampleAppliances
{
public:
    static constexpr const char* SystemName = "SampleMBT";

    // Writes root/mva/*.mva and root/mvb/<SystemName>. False when any file could not be
    // written.
    static bool Write(const std::string& root);
    static bool WriteAttachmentLibrary(const std::string& folder);
    static bool WriteBracketSystem(const std::string& mvbFolder);
};
