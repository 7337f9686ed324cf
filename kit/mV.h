#pragma once
// Scope of the system's enumerations and their conversions. A namespace, so that every
// library adds its own enumerations to the same scope (the framework's mV::ButtonState).

#include "kit/mVKitExport.h"

#include <string>

namespace mV
{
// Kinds of case file; the extension of each is ConvertFileTypeExtension's.
enum FileType : int
{
    ModelFile = 0,      // "mvd"
    MeasureFile = 1,    // "mvm"
    PlanFile = 2,       // "mvp"
    BracketFile = 3,    // "mvb"
    AttachmentFile = 4, // "mva"
    CbctFile = 5        // "mvt"
};

// View type kept in a renderer's properties; 0 is the default.
enum ViewType : int
{
    DefaultView = 0,
    ViewType1 = 1,
    ViewType2 = 2,
    ViewType3 = 3,
    ViewType4 = 4
};

// Kind of a gum-line vertex; any non-zero kind is a control point.
enum BorderPointType : int
{
    BorderPlain = 0,
    BorderControl1 = 1,
    BorderControl2 = 2
};

// Side of a tooth.
enum ToothSide : int
{
    Buccal = 0,
    Lingual = 1
};

// Kind of a tooth's step within a treatment stage; start, target and intermediate key
// steps are set by the user, the others derived. Stored as int32.
enum StepType : int
{
    StepStart = 1,
    StepHold = 2,
    StepInterpolated = 3,
    StepTarget = 4,
    StepKey = 5,
    StepJump = 6
};

// Standard view directions of the 3D view; 6 and 7 face the upper and the lower jaw.
enum ViewOrient : int
{
    LeftView = 1,
    RightView = 2,
    UpwardView = 3,
    FrontView = 4,
    BackView = 5,
    UpperJawView = 6,
    LowerJawView = 7
};

// The extension without the dot; empty for a value outside FileType.
MV_KIT_EXPORT std::string ConvertFileTypeExtension(FileType type);
// The view type of the same number for 1 to 4, DefaultView for any other value.
MV_KIT_EXPORT ViewType ConvertViewType(int value);
} // namespace mV
