#pragma once
// The clinician's instructions that go with a stage: interproximal reductions and wire
// changes keyed by step, indirect-bonding tray segments and a free comment. A plain value.

#include "core/mVCoreExport.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

enum AttachType : int32_t;

class MV_CORE_EXPORT mVClinicGuide
{
public:
    // One reduction between two neighbouring teeth; amount in millimetres.
    struct IPR
    {
        int32_t step = 0;
        int32_t firstTooth = 0;
        int32_t secondTooth = 0;
        double amount = 0.0;
    };
    // The wire to put in before a step, as three descriptive texts.
    struct WireInfo
    {
        std::string first;
        std::string second;
        std::string third;
    };
    // The FDI numbers of one tray segment; collided marks a single tooth whose bracket
    // collides with a neighbour.
    struct IDBSegment
    {
        std::vector<int32_t> teeth;
        bool collided = false;
    };

    // Placement or removal of attachments of one jaw at one step; built by the aligner stage,
    // not stored in the guide.
    struct AttachGuideInfo
    {
        int step = 0;
        bool upper = true;
        bool add = true;
        std::vector<AttachType> types;
        std::vector<int> teeth;
    };

    using IPRMap = std::map<int32_t, std::vector<IPR>>;
    using WireMap = std::map<int32_t, WireInfo>;

    // Makes the entry of the step an empty list (created or emptied).
    void AddIPR(int step);
    // Appends to the entry of the step, creating it; duplicates are kept.
    void AddIPR(int step, int first, int second, double amount);
    // The first item of the step's entry matching step and both teeth gets the new amount;
    // the entry is created empty when missing.
    void ModifyIPR(int step, int first, int second, double amount);
    // Removes the first matching item; the entry stays (created empty when missing).
    void RemoveIPR(int step, int first, int second);
    // Removes the whole entry of the step.
    void RemoveIPR(int step);
    // At least one entry, empty ones included.
    bool HasIPR() const { return !m_ipr.empty(); }
    IPRMap GetIPRInfo() { return m_ipr; }
    const IPRMap& GetIPRInfo() const { return m_ipr; }

    // A non-empty first text sets the step's entry; an empty one removes it.
    void UpdateWireInfo(int step, const std::string& first, const std::string& second,
                        const std::string& third);
    WireMap GetWireInfo() { return m_wire; }
    const WireMap& GetWireInfo() const { return m_wire; }

    std::vector<IDBSegment> GetIDBInfo() { return m_idb; }
    const std::vector<IDBSegment>& GetIDBInfo() const { return m_idb; }
    void SetIDBInfo(const std::vector<IDBSegment>& segments) { m_idb = segments; }

    std::string GetComment() { return m_comment; }
    const std::string& GetComment() const { return m_comment; }
    void SetComment(const std::string& comment) { m_comment = comment; }

    // IPR entries, wire entries, segments, comment; the tag does not change the record.
    void Write(std::ostream& out, int32_t tag) const;
    // Reads that record into this guide (a repeated IPR step keeps its first items). A count
    // beyond the stream or a cut record leaves the stream failed. Returns true.
    bool Read(std::istream& in, int32_t tag);

private:
    void ReadIPR(std::istream& in);
    void ReadWire(std::istream& in);
    void ReadSegments(std::istream& in);

    IPRMap m_ipr;
    WireMap m_wire;
    std::vector<IDBSegment> m_idb;
    std::string m_comment;
};
