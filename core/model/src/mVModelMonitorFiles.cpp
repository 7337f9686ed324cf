// The case model's openers of follow-up scans: each makes a new progress monitor.
#include "core/model/mVModel.h"
#include "core/model/mVProcMonitor.h"

bool mVModel::OpenMonitorFile(const std::string& path)
{
    m_procMonitor = std::make_shared<mVProcMonitor>();
    return m_procMonitor->OpenModelFile(path, this);
}

bool mVModel::OpenMonitorSTLFile(const std::string& upperPath, const std::string& lowerPath)
{
    m_procMonitor = std::make_shared<mVProcMonitor>();
    return m_procMonitor->OpenSTLModelFile(upperPath, lowerPath, this);
}
