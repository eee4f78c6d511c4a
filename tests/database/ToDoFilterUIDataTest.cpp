/*
 * Checks the to-do filter settings in the three forms they take: a filter expression, a versioned
 * binary record and an XML element. The binary form stores IDs by position in the record, while
 * the XML form stores contexts and flags by name and needs a live database to translate them. The
 * tests save one object, load the result into another and compare, and also feed in old, cut short
 * and faulty input.
 */
#include "database/TavoroDataBase.h"
#include "dbsettings/ToDoFilterUIControlsData.h"
#include "foundation/InvariantText.h"
#include "foundation/Streams.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

QByteArray Saved(const ToDoFilterUIData &aData, qint32 aVersion)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    aData.SaveToStream(buffer, aVersion);
    return bytes;
}

// Takes a copy of the bytes because QBuffer needs a modifiable array to point to.
void Load(ToDoFilterUIData &aData, QByteArray aBytes)
{
    QBuffer buffer(&aBytes);
    buffer.open(QIODevice::ReadOnly);
    aData.LoadFromStream(buffer);
}

std::unique_ptr<TTavoroDataBase> NewDatabase()
{
    return std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
}

} // namespace

TEST(ToDoFilterUIData, FilteringExpressionJoinsTheSetBounds)
{
    // An empty filter gives an empty expression; bounds that are set are each put in parentheses
    // and joined with AND.
    ToDoFilterUIData d;
    EXPECT_EQ(d.GetFilteringExpression(), QString());
    d.EffortMin = 2;
    d.EffortMax = 5;
    EXPECT_EQ(d.GetFilteringExpression(), QStringLiteral("(Effort>=2) AND (Effort<=5)"));

    ToDoFilterUIData t;
    // One hour as a fraction of a day. The expression widens each time bound by 1/2880 of a day,
    // 30 seconds, upwards for the maximum and downwards for the minimum, so rounded times still
    // match.
    t.TimeRequiredMax = 1.0 / 24;
    EXPECT_EQ(t.GetFilteringExpression(),
              QStringLiteral("(TimeRequiredMax<=") + FloatToInvariantText(1.0 / 24 + 1.0 / 2880) + QLatin1Char(')'));
    t.TimeRequiredMin = 1.0 / 24;
    EXPECT_TRUE(t.GetFilteringExpression().startsWith(
        QStringLiteral("(TimeRequiredMin>=") + FloatToInvariantText(1.0 / 24 - 1.0 / 2880) + QStringLiteral(") AND ")));
}

TEST(ToDoFilterUIData, StreamRoundTripAtSixAndFive)
{
    ToDoFilterUIData d;
    d.ToDoActionFilter = tdafNextActions;
    d.EffortMin = 1;
    d.DateTimeMinStr = QStringLiteral("Today - 3");
    d.DateTimeMax = 45000.5;
    d.Contexts = {0, 7, -10};
    d.OperationAND = false;
    d.UseHierarchy = false;
    d.HighlightMatched = true;
    d.HighlightMatchedFormat.FontColor = 255;
    d.HideCompletedTasksDateTimeOrCode = 2.5;
    d.TextFilterStr = QStringLiteral("ü text");
    d.TextFilterTextTag = true;
    d.AddDependencyGuid(StrToGUIDBraced(QStringLiteral("{11111111-2222-3333-4444-555555555555}")));
    d.Flags = {-1, 3};

    ToDoFilterUIData r;
    Load(r, Saved(d, 6));
    // Saving the loaded object again and comparing the bytes covers every stored field at once,
    // without naming each one.
    EXPECT_EQ(Saved(r, 6), Saved(d, 6));
    EXPECT_TRUE(r.TextFilterTextTag);
    EXPECT_EQ(r.Contexts, d.Contexts);
    EXPECT_EQ(r.HighlightMatchedFormat.FontColor, 255);

    // Version 5 has no text-tag switch: it reads back cleared.
    const QByteArray v5 = Saved(d, 5);
    // The text-tag switch takes one byte, and that is the whole difference between versions 5 and
    // 6.
    EXPECT_EQ(v5.size() + 1, Saved(d, 6).size());
    // r still holds true from the version 6 load, so this also shows that loading resets a field
    // the record does not contain.
    Load(r, v5);
    EXPECT_FALSE(r.TextFilterTextTag);
    EXPECT_EQ(r.TextFilterStr, d.TextFilterStr);
}

TEST(ToDoFilterUIData, StreamVersionsAndErrors)
{
    ToDoFilterUIData d;
    // Version 4 cannot be written, although older records such as version 2 can still be read.
    EXPECT_EQ(zuvtest::MessageOf<Exception>([&] { Saved(d, 4); }),
              QStringLiteral("Internal error: incorrect save stream version: 4"));

    QByteArray newer = Saved(d, 6);
    // The record begins with its version number, lowest byte first, so this turns 6 into 7, a
    // version the reader does not know.
    newer[0] = 7;
    EXPECT_EQ(zuvtest::MessageOf<Exception>([&] { Load(d, newer); }), QStringLiteral("Filter data version mismatch"));

    // A version-2 record: the groups of versions 1 and 2 only.
    QByteArray v2;
    {
        QBuffer b(&v2);
        b.open(QIODevice::WriteOnly);
        // The record has no field names: the reader relies on order and width alone, so these
        // writes must keep exactly this sequence. For example, the 3 comes back as EffortMin and
        // the list {5} as Contexts.
        WriteInt32(b, 2);
        WriteInt32(b, tdafCompleted);
        WriteInt32(b, 3);
        WriteInt32(b, -1);
        WriteDouble(b, 0);
        WriteStreamString(b, QString());
        WriteDouble(b, 0);
        WriteStreamString(b, QString());
        WriteDouble(b, 0);
        WriteDouble(b, 0);
        WriteStreamIntList(b, {5});
        WriteBool(b, false);
        WriteBool(b, true);
        WriteBool(b, true);
        WriteBool(b, false);
    }
    ToDoFilterUIData r;
    Load(r, v2);
    EXPECT_EQ(r.ToDoActionFilter, tdafCompleted);
    EXPECT_EQ(r.EffortMin, 3);
    EXPECT_EQ(r.Contexts, QList<qint32>{5});
    EXPECT_TRUE(r.UseAdvancedFilter);
    EXPECT_TRUE(r.HideUndated);
    EXPECT_FALSE(r.OperationAND);
    EXPECT_FALSE(r.UseHierarchy);
    ToDoFilterUIData cleared;
    // A version 2 record has no highlight format, so it must equal that of a new object.
    EXPECT_FALSE(IsColorCodingDataDifferent(r.HighlightMatchedFormat, cleared.HighlightMatchedFormat));

    // Cut short: a read error, never garbage.
    QByteArray cut = Saved(d, 6);
    // Three missing bytes leave the last value incomplete, and the reader must throw instead of
    // filling it in.
    cut.chop(3);
    EXPECT_THROW(Load(r, cut), EReadError);
}

TEST(ToDoFilterUIData, ClearedXMLAndItsReadBack)
{
    ToDoFilterUIData d;
    TXMLDocument doc;
    TXMLNode ui = doc.CreateDocument(QStringLiteral("UI"));
    d.SaveToXML(ui);
    const auto attrs = ui.Attributes();
    // Just two attributes are written for a cleared filter; other values at their defaults are
    // left out. The "4" reads back as tdafAll.
    ASSERT_EQ(attrs.size(), 2u);
    EXPECT_EQ(ui.AttributeOr(QStringLiteral("ActionFlt")), QStringLiteral("4"));
    EXPECT_EQ(ui.AttributeOr(QStringLiteral("UseHierarchy")), QStringLiteral("true"));
    ASSERT_EQ(ui.ChildCount(), 1);
    // The element name is part of the file format in exactly this spelling; correcting it would
    // make saved filters unreadable.
    const TXMLNode format = ui.Child(QStringLiteral("HightlightFormat"));
    EXPECT_EQ(format.AttributeOr(QStringLiteral("bold")), QStringLiteral("1"));
    EXPECT_EQ(format.AttributeOr(QStringLiteral("inherit")), QStringLiteral("0"));
    EXPECT_EQ(format.AttributeOr(QStringLiteral("options")), QStringLiteral("0"));

    ToDoFilterUIData r;
    EXPECT_TRUE(r.LoadFromXML(ui, nullptr));
    EXPECT_EQ(r.ToDoActionFilter, tdafAll);
    EXPECT_TRUE(r.UseHierarchy);
    EXPECT_FALSE(r.TextFilterCaption);
    EXPECT_FALSE(r.TextFilterNotes);
    EXPECT_EQ(r.HighlightMatchedFormat.Bold, 1);

    // An empty node fails the load but still resets the object: the tdafAll read before becomes
    // tdafActive.
    EXPECT_FALSE(r.LoadFromXML(TXMLNode(), nullptr));
    EXPECT_EQ(r.ToDoActionFilter, tdafActive);
}

TEST(ToDoFilterUIData, XMLRoundTripWithContextsFlagsAndDependencies)
{
    auto db = NewDatabase();
    // The filter objects are never given this database, yet their IDs and names are translated
    // through it, so it has to stay alive while they save and load.
    const qint32 home = db->PlacesList().AddNewItem(QStringLiteral("Home"))->ID();
    const qint32 office = db->PlacesList().AddNewItem(QStringLiteral("Office"))->ID();
    const qint32 red = db->FlagsList().AddNewItem(QStringLiteral("Red"))->ID();

    ToDoFilterUIData d;
    d.ToDoActionFilter = tdafActive;
    d.EffortMax = 7;
    d.TimeRequiredMin = 0.25;
    d.IncludeClosedContexts = false;
    d.OperationAND = false;
    d.UseHierarchy = false;
    d.IncludeParentTasks = false;
    d.HideCompletedTasksDateTimeOrCode = 3;
    d.TextFilterStr = QStringLiteral("call");
    d.TextFilterCaption = false;
    d.TextFilterContexts = true;
    // 0 and -10 are not IDs of real contexts; in XML they become "(all)" and "(none)".
    d.Contexts = {0, home, 999, -10, office};
    d.Flags = {-1, red};
    d.AddDependencyGuid(StrToGUIDBraced(QStringLiteral("{11111111-2222-3333-4444-555555555555}")));
    d.Dependencies = false;

    TXMLDocument doc;
    TXMLNode ui = doc.CreateDocument(QStringLiteral("UI"));
    d.SaveToXML(ui);
    // tdafActive is what a missing attribute means, so it is not written and still comes back
    // correctly at the end.
    EXPECT_FALSE(ui.HasAttribute(QStringLiteral("ActionFlt")));
    EXPECT_EQ(ui.AttributeOr(QStringLiteral("ContextOperation")), QStringLiteral("0"));
    EXPECT_EQ(ui.AttributeOr(QStringLiteral("InclClosedCntx")), QStringLiteral("false"));
    EXPECT_EQ(ui.AttributeOr(QStringLiteral("Dependencies")), QStringLiteral("false"));
    QStringList contexts;
    for (const TXMLNode &c : ui.ChildrenNamed(QStringLiteral("Cntx")))
        contexts << c.Text();
    // The context 999 does not exist: skipped silently.
    EXPECT_EQ(contexts, (QStringList{"(all)", "Home", "(none)", "Office"}));

    ToDoFilterUIData r;
    EXPECT_TRUE(r.LoadFromXML(ui, nullptr));
    // The names are translated back to the same IDs in the same order, without the dropped 999.
    EXPECT_EQ(r.Contexts, (QList<qint32>{0, home, -10, office}));
    EXPECT_EQ(r.Flags, (QList<qint32>{-1, red}));
    EXPECT_EQ(r.EffortMax, 7);
    EXPECT_DOUBLE_EQ(r.TimeRequiredMin, 0.25);
    EXPECT_FALSE(r.IncludeClosedContexts);
    EXPECT_FALSE(r.OperationAND);
    EXPECT_FALSE(r.IncludeParentTasks);
    EXPECT_DOUBLE_EQ(r.HideCompletedTasksDateTimeOrCode, 3);
    EXPECT_FALSE(r.TextFilterCaption);
    EXPECT_TRUE(r.TextFilterContexts);
    ASSERT_EQ(r.DependenciesGuids.size(), 1u);
    EXPECT_FALSE(r.Dependencies);
    EXPECT_EQ(r.ToDoActionFilter, tdafActive);
}

TEST(ToDoFilterUIData, UnknownContextNameIsReportedAndTheRestRead)
{
    auto db = NewDatabase();
    const qint32 home = db->PlacesList().AddNewItem(QStringLiteral("Home"))->ID();
    TXMLDocument doc;
    // Only "home" is usable, and it finds "Home" despite the case. The unknown context, the
    // unknown flag and the malformed GUID are skipped.
    doc.LoadFromString(QStringLiteral(
        "<UI><Cntx>Gone</Cntx><Cntx>home</Cntx><Flag>NoSuchFlag</Flag><Depend>not a guid</Depend></UI>"));
    ToDoFilterUIData r;
    QStringList errors;
    // The result is false because of the faulty entries, but reading goes on past them, so the
    // good context is still in the object and the caller can show the collected messages.
    EXPECT_FALSE(r.LoadFromXML(doc.DocumentElement(), &errors));
    EXPECT_EQ(r.Contexts, QList<qint32>{home});
    EXPECT_TRUE(r.Flags.isEmpty());
    EXPECT_TRUE(r.DependenciesGuids.empty());
    EXPECT_EQ(errors.size(), 2);
}
