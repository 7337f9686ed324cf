#pragma once
// The process-wide cache: the font file of the 3D text command and the key text of the
// case-file verify code.

#include "kit/mVKitExport.h"

#include <string>

class MV_KIT_EXPORT mVCommonCache
{
public:
    // Environment variable that replaces the built-in key text; values shorter than eight
    // bytes are ignored.
    static constexpr const char* KeyVariable = "MOLVEX_CASE_KEY";

    mVCommonCache() = default;

    // The one instance, created on first use (thread-safe) and destroyed at process exit.
    static mVCommonCache* GetInstance();

    // Set before any thread reads the path: the path is not synchronised.
    void SetFontFile(const std::string& path) { m_fontFile = path; }
    const std::string& GetFontFile() const { return m_fontFile; }
    // The key text of the case-file verify code (the cipher uses its first eight bytes):
    // KeyVariable when set to eight bytes or more, else the built-in ten-letter text.
    // Files verify only under the key text they were written with.
    std::string GetCompanyName() const;

private:
    std::string m_fontFile;
};
