#include "core/model/mVBracketStage.h"

#include "core/model/mVBracket.h"
#include "core/model/mVFileGuard.h"
#include "core/model/src/RecordIO.h"
#include "math/mVStreamIO.h"

#include <algorithm>
#include <istream>
#include <ostream>

namespace
{
// FDI number, key length and matrix shape.
constexpr int64_t kBracketBytes = 4 * 4;
} // namespace

mVBracketStage::mVBracketStage()
{
    SetApplianceType(ApplianceBracket);
}

mVBracketStage::mVBracketStage(const mVBracketStage& other)
    : mVPlanStage(other), m_bracketId(other.m_bracketId)
{
    CopyBrackets(other);
}

mVBracketStage& mVBracketStage::operator=(const mVBracketStage& other)
{
    if (this != &other)
    {
        mVPlanStage::operator=(other);
        ClearBracket();
        m_bracketId = other.m_bracketId;
        CopyBrackets(other);
    }
    return *this;
}

mVBracketStage::~mVBracketStage() = default;

void mVBracketStage::Append(std::unique_ptr<mVBracket> bracket)
{
    m_view.push_back(bracket.get());
    m_brackets.push_back(std::move(bracket));
}

void mVBracketStage::CopyBrackets(const mVBracketStage& other)
{
    for (const auto& bracket : other.m_brackets)
        Append(std::make_unique<mVBracket>(*bracket));
}

bool mVBracketStage::AddBracket(mVBracket* bracket)
{
    if (!bracket)
        return false;
    const bool taken = std::any_of(m_view.begin(), m_view.end(), [bracket](const mVBracket* b) {
        return b->GetTooth() == bracket->GetTooth();
    });
    if (taken)
        return false;
    Append(std::unique_ptr<mVBracket>(bracket));
    return true;
}

void mVBracketStage::ClearBracket()
{
    m_view.clear();
    m_brackets.clear();
}

void mVBracketStage::Write(std::ostream& out, int32_t tag) const
{
    mVPlanStage::Write(out, tag);
    mVFileGuard::WriteString(out, m_bracketId);
    mVStreamIO::Write(out, int32_t(m_brackets.size()));
    for (const auto& bracket : m_brackets)
        bracket->Write(out, tag);
}

bool mVBracketStage::Read(std::istream& in, int32_t tag, mVModel* model)
{
    if (!mVPlanStage::Read(in, tag, model))
        return false;
    if (!in)
        return true;
    std::string id = mVFileGuard::ReadString(in);
    if (!in)
        return true;
    m_bracketId = id;
    int32_t count = 0;
    if (!mVStreamIO::Read(in, count) || !mVRecordIO::CountFits(in, count, kBracketBytes))
        return true;
    for (int32_t i = 0; i < count && in; ++i)
    {
        auto bracket = std::make_unique<mVBracket>();
        if (!bracket->Read(in, tag, model))
            return false;
        // A bracket on a tooth the case does not have cannot be placed.
        if (bracket->GetTooth())
            Append(std::move(bracket));
    }
    return true;
}
