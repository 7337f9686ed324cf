#include "framework/mVJsContext.h"

#include "framework/mVMainWnd.h"
#include "framework/mVRestfulApi.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <utility>

namespace
{
using Values = QStringList;
using Hook = std::function<void(mVMainWnd&, const Values&)>;

QStringList Keys(std::initializer_list<const char*> keys)
{
    QStringList list;
    for (const char* key : keys)
        list << QString::fromLatin1(key);
    return list;
}

const QStringList& OrderKeys()
{
    static const QStringList keys =
        Keys({"caseId",         "caseNum",       "patientId",   "patientName", "doctorName",
              "technicianName", "salesmanName",  "item1",       "recipeType",  "receiver",
              "telephone",      "clinicName",    "address",     "treatmentId", "bracketSeries",
              "bracketModel",   "bracketGroove", "bracketHook", "item15",      "item15Remark",
              "bracketTorque",  "orderSource"});
    return keys;
}

const QStringList& ProductionKeys()
{
    static const QStringList keys = Keys({"address",
                                          "attachment",
                                          "bracketGroove",
                                          "bracketHook",
                                          "bracketModel",
                                          "bracketSeries",
                                          "buccalTube",
                                          "caseId",
                                          "chargeType",
                                          "clinicName",
                                          "currentTotal",
                                          "cuttingBuckle",
                                          "doctorName",
                                          "endStep",
                                          "lowerJawNumber",
                                          "lowerJawStride",
                                          "lowerTemplateNumber",
                                          "lowerTemplateStride",
                                          "membraneAppliance",
                                          "membraneRetainer",
                                          "membraneTemplate",
                                          "orderProduceId",
                                          "orderRemark",
                                          "orderStage",
                                          "orderType",
                                          "patientId",
                                          "patientName",
                                          "productModel",
                                          "productSpecification",
                                          "productType",
                                          "receiver",
                                          "referencePicture",
                                          "requestTag",
                                          "salesmanName",
                                          "specialNote",
                                          "startStep",
                                          "stepTotal",
                                          "technicianName",
                                          "telephone",
                                          "towingHook",
                                          "treatmentId",
                                          "upperJawNumber",
                                          "upperJawStride",
                                          "upperTemplateNumber",
                                          "upperTemplateStride",
                                          "urgentTag",
                                          "factoryId"});
    return keys;
}

const QStringList kCase4 = Keys({"patientId", "caseId", "patientName", "caseCurrentStage"});
const QStringList kCase3 = Keys({"patientId", "caseId", "patientName"});
const QStringList kRetainer = Keys(
    {"patientId", "caseId", "patientName", "caseCurrentStage", "modelUpperUrl", "modelLowerUrl"});

QMap<QString, QString> MapOf(const QStringList& keys, const Values& values)
{
    QMap<QString, QString> map;
    for (int i = 0; i < keys.size(); ++i)
        map.insert(keys[i], values[i]);
    return map;
}

// One message type: its keys, how many trailing keys may be missing, and what it does
// (with the main window, or without one for the REST calls).
struct Message
{
    const char* type;
    QStringList keys;
    int optionalTail;
    Hook hook;                                 // needs the main window
    std::function<void(const Values&)> action; // needs none

    // Every message but the login's starts work, which a busy window refuses.
    bool StartsWork() const { return qstrcmp(type, "sendLoginToken") != 0; }
};

// Hooks receive patient id, patient name and case id in this order.
Hook Case4(void (mVMainWnd::*hook)(const QString&, const QString&, const QString&, const QString&))
{
    return [hook](mVMainWnd& w, const Values& v) { (w.*hook)(v[0], v[2], v[1], v[3]); };
}

Hook Case3(void (mVMainWnd::*hook)(const QString&, const QString&, const QString&))
{
    return [hook](mVMainWnd& w, const Values& v) { (w.*hook)(v[0], v[2], v[1]); };
}

Hook Retainer(void (mVMainWnd::*hook)(const QString&, const QString&, const QString&,
                                      const QString&, const QString&, const QString&))
{
    return [hook](mVMainWnd& w, const Values& v) { (w.*hook)(v[0], v[2], v[1], v[3], v[4], v[5]); };
}

Hook MapHook(void (mVMainWnd::*hook)(const QMap<QString, QString>&), QStringList keys)
{
    return [hook, keys](mVMainWnd& w, const Values& v) { (w.*hook)(MapOf(keys, v)); };
}

// The order form opens after the plan it belongs to (check tag "-1"). The plan's ids are picked
// from the form's values by key, so editing a key list cannot shift them.
Hook OrderForm(const QStringList& keys, void (mVMainWnd::*form)(const QStringList&))
{
    const auto at = [&keys](const char* key)
    {
        const int index = keys.indexOf(QLatin1String(key));
        Q_ASSERT(index >= 0);
        return index;
    };
    const int patientId = at("patientId"), patientName = at("patientName"), caseId = at("caseId"),
              treatmentId = at("treatmentId");
    return [=](mVMainWnd& w, const Values& v)
    {
        w.ViewPlan(v[patientId], v[patientName], v[caseId], v[treatmentId], QStringLiteral("-1"));
        (w.*form)(v);
    };
}

const std::vector<Message>& Messages()
{
    static const QStringList revisitModel =
        Keys({"patientId", "patientName", "caseId", "modelUpperUrl", "modelLowerUrl"});
    static const QStringList revisitPrepare =
        Keys({"patientId", "patientName", "caseId", "modelUpperPrepareUrl", "modelLowerPrepareUrl",
              "photo1", "photo2", "photo3", "photo4", "photo5", "photo6", "photo7", "photo8",
              "photo9", "photo10", "photo11"});
    static const QStringList revisitRecord =
        Keys({"patientId", "patientName", "caseId", "diagnosisRecordUrl"});
    static const std::vector<Message> messages = {
        {"sendLoginToken", Keys({"token", "userType"}), 0, nullptr,
         [](const Values& v)
         {
             mVRestfulApi::GetInstance()->SetLoginToken(v[0]);
             mVRestfulApi::GetInstance()->SetUserType(v[1]);
         }},
        {"startupPrepare", kCase3, 0, Case3(&mVMainWnd::StartupPrepareOnline), nullptr},
        {"viewPrepareModel", kCase4, 0, Case4(&mVMainWnd::OpenModelFileOnline), nullptr},
        {"startupDesign", kCase3, 0, Case3(&mVMainWnd::StartupDesignOnline), nullptr},
        {"downloadRawStl", kCase4, 0, Case4(&mVMainWnd::DownloadRawStl), nullptr},
        {"viewRawStl", kCase4, 0, Case4(&mVMainWnd::ViewRawStl), nullptr},
        {"viewModel", kCase4, 0, Case4(&mVMainWnd::OpenModelFileOnline), nullptr},
        {"viewTreatmentPlan",
         Keys({"patientId", "caseId", "patientName", "treatmentId", "checkTag"}), 1,
         [](mVMainWnd& w, const Values& v)
         { w.ViewPlan(v[0], v[2], v[1], v[3], v.size() > 4 ? v[4] : QStringLiteral("-1")); },
         nullptr},
        {"downloadProductionOrder", Keys({"patientId", "patientName", "orderProduceId"}), 0,
         nullptr,
         [](const Values& v)
         { mVRestfulApi::GetInstance()->DownloadProductionOrder(v[0], v[1], v[2]); }},
        // The order texts hold names, phone numbers and addresses: never logged.
        {"createProduceOrder", OrderKeys(), 0,
         OrderForm(OrderKeys(), &mVMainWnd::ShowFillOrderPage), nullptr},
        {"modifyProduceOrder", ProductionKeys(), 0,
         OrderForm(ProductionKeys(), &mVMainWnd::FillAndModifyOrder), nullptr},
        {"compareProcessMonitoringData", Keys({"revisitRecordId"}), 0,
         [](mVMainWnd& w, const Values& v) { w.ProcessMonitoring(v[0]); }, nullptr},
        {"viewProcessMonitoringData", Keys({"revisitRecordId"}), 0,
         [](mVMainWnd& w, const Values& v) { w.ProcessMonitoring(v[0]); }, nullptr},
        {"downloadModelRevisit", revisitModel, 0,
         MapHook(&mVMainWnd::DownloadModelRevisit, revisitModel), nullptr},
        {"startupPrepareRevisit", revisitPrepare, 0,
         MapHook(&mVMainWnd::StartupPrepareRevisit, revisitPrepare), nullptr},
        {"downloadRecordRevisit", revisitRecord, 0,
         MapHook(&mVMainWnd::DownloadRecordRevisit, revisitRecord), nullptr},
        {"downloadCbctData",
         Keys({"patientId", "caseId", "patientName", "caseCurrentStage", "cbctUrl"}), 0,
         [](mVMainWnd& w, const Values& v) { w.DownloadCbct(v[0], v[2], v[1], v[3], v[4]); },
         nullptr},
        {"downloadPrimevalStl", kCase4, 0, Case4(&mVMainWnd::DownloadPreStl), nullptr},
        {"viewPrimevalDentalModel", kCase4, 0, Case4(&mVMainWnd::ViewPreStl), nullptr},
        {"downloadRetainerStl", kRetainer, 0, Retainer(&mVMainWnd::DownloadRetainerStl), nullptr},
        {"viewRetainerData", kRetainer, 0, Retainer(&mVMainWnd::CheckInfo), nullptr},
        {"createRetainerOrder", OrderKeys(), 0,
         OrderForm(OrderKeys(), &mVMainWnd::ShowFillOrderPage), nullptr},
        {"viewTreatmentPlanRetainer",
         Keys({"patientId", "caseId", "patientName", "caseCurrentStage", "modelUpperPrepareUrl",
               "modelLowerPrepareUrl"}),
         0, Retainer(&mVMainWnd::ViewTreatmentPlanRetainer), nullptr},
    };
    return messages;
}

// A whole number within 32 bits after rounding (as the page's numbers are read); false for
// anything else, so 4294967303 never turns into another id.
bool Int32Text(double number, QString& text)
{
    if (!std::isfinite(number))
        return false;
    const double rounded = std::round(number);
    if (rounded < std::numeric_limits<int32_t>::min() ||
        rounded > std::numeric_limits<int32_t>::max())
        return false;
    text = QString::number(static_cast<int32_t>(rounded));
    return true;
}

// A message as its handler reads it: the digest of its type and values, in one text that no
// other type and values give. Fixed in size, so that what is remembered of a page's messages
// is bounded however long they are.
QByteArray Digest(const char* type, const Values& values)
{
    QJsonArray parts{QLatin1String(type)};
    for (const QString& value : values)
        parts.append(value);
    return QCryptographicHash::hash(QJsonDocument(parts).toJson(QJsonDocument::Compact),
                                    QCryptographicHash::Sha256);
}
} // namespace

mVJsContext::mVJsContext(QObject* parent) : QObject(parent), m_turn(new QTimer(this))
{
    // The page's call returns at once and its message is handled when the event loop comes
    // round. Run inside the web engine's delivery, a hook that waits (an opening's downloads, a
    // dialog) would hold back every later message of the page until it returned: a second
    // click could not be refused while the first waited, and ran by itself afterwards. A zero
    // timer, not a posted event: a local event loop run from within the delivery of posted
    // events can sleep on events posted before it began, the web engine's own among them.
    m_turn->setSingleShot(true);
    m_turn->setInterval(0);
    connect(m_turn, &QTimer::timeout, this, &mVJsContext::HandleNext);
}

void mVJsContext::NoteUserAction()
{
    m_came.clear();
    m_lastCame.clear();
}

bool mVJsContext::ParseJsMessageFields(const QString& json, const QStringList& keys,
                                       QStringList& values, int optionalTail)
{
    values.clear();
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    if (object.isEmpty())
        return false;
    const int required = keys.size() - optionalTail;
    for (int i = 0; i < keys.size(); ++i)
    {
        const QJsonValue value = object.value(keys[i]);
        QString text;
        if (value.isString())
            text = value.toString();
        else if (!(value.isDouble() && Int32Text(value.toDouble(), text)))
        {
            if (i >= required && value.isUndefined())
                break;
            values.clear();
            return false;
        }
        values << text;
    }
    return true;
}

void mVJsContext::onRecvMsg(const QString& type, const QString& json)
{
    for (const Message& message : Messages())
    {
        if (type != QLatin1String(message.type))
            continue;
        QStringList values;
        if (!ParseJsMessageFields(json, message.keys, values, message.optionalTail))
            return;
        QByteArray digest = Digest(message.type, values);
        if (IsRepeat(digest, message.type))
            return;
        // A page that sends faster than its messages are handled loses the surplus, not the
        // program its memory.
        if (static_cast<int>(m_pending.size()) >= kMaxPending)
        {
            if (!std::exchange(m_dropping, true))
                qDebug().noquote() << QStringLiteral("page message dropped: %1 wait already "
                                                     "(\"%2\" and the next ones until one is "
                                                     "handled)")
                                          .arg(kMaxPending)
                                          .arg(QLatin1String(message.type));
            return;
        }
        const Message* handled = &message;
        auto handle = [this, handled, values]
        {
            auto* window = qobject_cast<mVMainWnd*>(parent());
            // Work started while the window waits would run inside its wait and could take
            // away what the wait returns to.
            if (handled->StartsWork() && window && window->RefuseWhenBusy())
                return;
            if (handled->action)
                handled->action(values);
            else if (window)
                handled->hook(*window, values);
        };
        m_live.insert(digest);
        NoteCame(digest).told = false;
        m_pending.push_back({std::move(digest), std::move(handle)});
        if (!m_turn->isActive())
            m_turn->start();
        return;
    }
}

bool mVJsContext::IsRepeat(const QByteArray& digest, const char* type)
{
    if (!m_lastCame.contains(digest) && !m_live.contains(digest))
        return false;
    // Dropped, it still came: the next copy is the page's too, until the user acts.
    if (!std::exchange(NoteCame(digest).told, true))
        qDebug().noquote() << QStringLiteral("page message \"%1\" repeated without the user "
                                             "acting in the page: dropped, and its next copies "
                                             "until the user acts")
                                  .arg(QLatin1String(type));
    return true;
}

mVJsContext::Came& mVJsContext::NoteCame(const QByteArray& digest)
{
    if (const auto last = m_lastCame.constFind(digest); last != m_lastCame.constEnd())
    {
        m_came.splice(m_came.end(), m_came, *last);
        return m_came.back();
    }
    if (static_cast<int>(m_came.size()) >= kMaxRemembered)
    {
        m_lastCame.remove(m_came.front().digest);
        m_came.pop_front();
    }
    m_came.push_back({digest, false});
    m_lastCame.insert(digest, std::prev(m_came.end()));
    return m_came.back();
}

void mVJsContext::HandleNext()
{
    // The hooks running now wait in local event loops one inside another: the rest of the
    // queue waits until the innermost returns.
    if (m_pending.empty() || m_running >= kMaxNested)
        return;
    const Pending message = std::move(m_pending.front());
    m_pending.pop_front();
    m_dropping = false;
    // A hook that waits runs the event loop: the next message is handled meanwhile, so that
    // a second opening is refused while the first still waits.
    if (!m_pending.empty())
        m_turn->start();
    const QPointer<mVJsContext> alive(this);
    ++m_running;
    message.handle();
    if (!alive)
        return;
    --m_running;
    m_live.remove(message.digest);
    if (!m_pending.empty() && !m_turn->isActive())
        m_turn->start();
}
