#include "FilterCheck.h"

#include "FuzzSupport.h"
#include "ProductXMLCheck.h"

#include "database/TavoroDataBase.h"
#include "database/ZuvFilteringProvider.h"
#include "filters/FilterEvaluator.h"
#include "foundation/StrUtils.h"
#include "foundation/XmlLayer.h"

#include <QBuffer>
#include <cstdio>

namespace zuvfuzz {

const TFilterWorld &FilterWorld()
{
    static TFilterWorld world = [] {
        TTavoroDataBase *db = NewDataBase().release();
        TTaskPlace *home = db->PlacesList().AddNewItem(QStringLiteral("Home"));
        TTaskFlag *red = db->FlagsList().AddNewItem(QStringLiteral("Red"));
        TTaskNode *project = db->TaskTreeRoot()->AddChild(QStringLiteral("Project"), -1);
        TTaskNode *task = project->AddChild(QStringLiteral("Call Bob"), -1);
        task->PlacesIDs().append(home->ID());
        task->SetFlag(red->ID());
        task->SetScheduleType(1);
        task->SetDueDateTime(EncodeDateTime(2024, 3, 20, 9, 0, 0, 0));
        task->Note() = QStringList{QStringLiteral("first line"), QStringLiteral("second line")};
        return TFilterWorld{db, task, db->FilteringProvider().FieldDefs()};
    }();
    return world;
}

QByteArray FilterStreamOf(IZUVFilterManager &aManager)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    aManager.SaveToStream(buffer);
    return buffer.data();
}

void LoadFilterStream(IZUVFilterManager &aManager, const QByteArray &aStream)
{
    QByteArray bytes = aStream;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    aManager.LoadFromStream(buffer);
}

QByteArray RuleXMLOf(IZUVFilterManager &aManager)
{
    TXMLDocument document;
    aManager.SaveToXML(document.CreateDocument(QStringLiteral("View")));
    return document.SaveToBytes();
}

void EvaluateFilterStream(const QByteArray &aStream)
{
    const TFilterWorld &world = FilterWorld();
    QByteArray bytes = aStream;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        IZUVFilterEvaluatorPtr evaluator = CreateFilterEvaluator(
            &buffer, GetObjectFields(world.DataBase->FilteringProvider().FilterObjName()));
        if (evaluator) {
            evaluator->Evaluate(world.Task);
            evaluator->EvaluateDateTime(world.Task);
        }
    } catch (const Exception &) {
    }
}

namespace {

void TrimDataValues(TXMLNode aElement)
{
    if (const std::optional<QString> value = aElement.Attribute(QStringLiteral("DataValue"))) {
        QStringList parts = value->split(QLatin1Char(';'));
        for (QString &part : parts)
            part = Trim(part).toCaseFolded();
        aElement.SetAttribute(QStringLiteral("DataValue"), parts.join(QLatin1Char(';')));
    }
    for (TXMLNode child : aElement.Children())
        TrimDataValues(child);
}

// Rule XML with each name of a rule value trimmed and case-folded: a value naming a flag, tag or
// context reads as the list item of that name, which the lists find trimmed and regardless of
// case (and the shared database keeps the items earlier inputs added).
QByteArray WithTrimmedDataValues(const QByteArray &aXML)
{
    TXMLDocument document;
    document.LoadFromBytes(aXML);
    TrimDataValues(document.DocumentElement());
    return document.SaveToBytes();
}

} // namespace

void CheckFilterManager(IZUVFilterManager &aManager)
{
    const TFilterWorld &world = FilterWorld();
    const QByteArray stream = FilterStreamOf(aManager);
    IZUVFilterManagerPtr again = CreateFilterManager();
    try {
        LoadFilterStream(*again, stream);
    } catch (const Exception &e) {
        std::fprintf(stderr, "reading the written stream raised %s: %s\n", e.ClassName(), e.what());
        Fail("the written filter stream does not read back", stream, QByteArray());
    }
    CheckSame("the filter stream changed on its way through the reader", stream, FilterStreamOf(*again));

    // The rule tree as XML: what the manager writes, a fresh one must read and write alike. The
    // stream keeps its design data as it came, so damaged design data is refused only here.
    QByteArray xml;
    try {
        xml = RuleXMLOf(aManager);
    } catch (const Exception &) {
        EvaluateFilterStream(stream);
        return;
    }
    TXMLDocument document;
    document.LoadFromBytes(xml);
    IZUVFilterManagerPtr fromXML = CreateFilterManager();
    QStringList errors;
    if (fromXML->LoadFromXML(document.DocumentElement(), world.FieldDefs, &errors)) {
        // Up to the names the lists settle, the first reading keeps every rule; once settled,
        // the XML reads and writes alike.
        const QByteArray settled = RuleXMLOf(*fromXML);
        CheckSame("the rule XML changed on its way through the reader", WithTrimmedDataValues(xml),
                  WithTrimmedDataValues(settled));
        TXMLDocument again;
        again.LoadFromBytes(settled);
        IZUVFilterManagerPtr fromSettled = CreateFilterManager();
        if (fromSettled->LoadFromXML(again.DocumentElement(), world.FieldDefs, &errors))
            CheckSame("the settled rule XML changed on its way through the reader", settled,
                      RuleXMLOf(*fromSettled));
        else
            Fail("the settled rule XML does not read back", settled, QByteArray());
    }

    EvaluateFilterStream(stream);
}

} // namespace zuvfuzz
