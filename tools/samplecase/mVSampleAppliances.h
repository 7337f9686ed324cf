#pragma once
// The appliance libraries installed beside the program, for the sample case: an attachment
// library (one "mva" file per shape in the folder "mva") and one bracket system (the zip file
// "mvb/<SystemName>", without extension, holding "<SystemName>/<tooth>.mvb" for every tooth).

#include <memory>
#include <string>
#include <vector>

class mVAttachGeoFixed;
class mVBracketGeo;

class mVSampleAppliances
{
public:
    static constexpr const char* SystemName = "SampleMBT";

    // Writes root/mva/*.mva and root/mvb/<SystemName>. False when any file could not be
    // written.
    static bool Write(const std::string& root);
    static bool WriteAttachmentLibrary(const std::string& folder);
    // The shapes of the attachment library, as written to its folder.
    static std::vector<std::unique_ptr<mVAttachGeoFixed>> AttachmentShapes();
    // Adds the shapes of the attachment library that the process-wide library lacks, through
    // a scratch folder. False when a shape could not be written or read back.
    static bool LoadAttachmentKit();
    // The shapes of the bracket system, one per tooth, each with a bonding fixture of four
    // feet, as written to its zip file.
    static std::vector<std::unique_ptr<mVBracketGeo>> BracketShapes();
    static bool WriteBracketSystem(const std::string& mvbFolder);
};
