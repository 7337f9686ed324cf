/*
 * Gives each file type its extension without a dot, or an empty string for other values, and maps
 * integers outside 1 to 4 to DefaultView.
 */
#include "kit/mV.h"

std::string mV::ConvertFileTypeExtension(FileType type)
{
    switch (type)
    {
    case ModelFile:
        return "mvd";
    case MeasureFile:
        return "mvm";
    case PlanFile:
        return "mvp";
    case BracketFile:
        return "mvb";
    case AttachmentFile:
        return "mva";
    case CbctFile:
        return "mvt";
    }
    return {};
}

mV::ViewType mV::ConvertViewType(int value)
{
    return value >= 1 && value <= 4 ? static_cast<ViewType>(value) : DefaultView;
}
