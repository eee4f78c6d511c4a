/*
 * Checks a set of Outlook sync options in its cleared state, in its stream, XML and log forms, and
 * in its work on task subjects and contexts. SaveOptions turns a set into bytes and also serves as
 * a comparison: two sets with equal version 5 bytes hold the same stored values. Round trips are
 * paired with a fixed byte list, because a round trip alone wouldn't notice two fields swapped in
 * both directions. For contexts the order of calls matters: attach a database, fill the category
 * list, then write it back.
 */
#include "foundation/Exceptions.h"
#include "foundation/LogManager.h"
#include "foundation/Services.h"
#include "model/TaskNode.h"
#include "model/TaskPlaces.h"
#include "syncsettings/OutlookSyncOptObj.h"
#include "SyncTestBytes.h"

#include <gtest/gtest.h>

namespace {
// Stands in for the database with just a list of contexts; searches for a task find nothing. The
// list is a public member, so a test can add contexts to it directly and the options see the same
// object through SyncPlacesList.
class TFakeOutlookDatabase : public ISyncSettingsDatabase
{
public:
    TFakeOutlookDatabase() : Places(nullptr) {}
    TTaskNode *SyncFindTaskByGUID(const QString &) override { return nullptr; }
    TTaskPlacesList *SyncPlacesList() override { return &Places; }
    TTaskPlacesList Places;
};

// The version decides where the record ends: lower versions leave out the newest fields, so one
// set can give each stored form from 1 to 5.
QByteArray SaveOptions(const TOutlookSyncOptions &aOptions, qint32 aVersion)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    aOptions.SaveToStream(buffer, aVersion);
    return buffer.data();
}

// The lines a log took, without their date and time columns.
QStringList LoggedTexts(const TLogManager &aLog, const QStringList &aLabelsOfInterest)
{
    // Results come in the order of the log, not of the labels, and a line that contains two labels
    // is taken twice. Matching is case-sensitive and includes a label's leading spaces.
    QStringList result;
    for (const QString &line : aLog.LogStrs())
        for (const QString &label : aLabelsOfInterest)
            if (line.contains(label))
                result << line.mid(line.indexOf(label));
    return result;
}

const QString kDot = QString(QChar(0x00B7));
} // namespace

TEST(OutlookSyncOptions, ClearedSet)
{
    TOutlookSyncOptions o;
    EXPECT_EQ(o.ProjectCategory(), QStringLiteral("Project"));
    EXPECT_EQ(o.PrjCategoryPrefix(), QStringLiteral("Prj:"));
    EXPECT_EQ(o.PlacesCategoryPrefix(), QStringLiteral("Cntx:"));
    EXPECT_EQ(o.NewOutlookTasks(), QStringLiteral("<NewOutlookTasks>"));
    EXPECT_TRUE(o.OverrideDetection());
    EXPECT_TRUE(o.ShowWarningOnConflict());
    EXPECT_TRUE(o.FirstTimeSetup());
    EXPECT_EQ(o.RecurrenceHandling(), 2);
    EXPECT_EQ(o.PriorityEncodingMethod(), 1);
    EXPECT_EQ(o.AutoSyncInterval(), 30);
    // The two notations differ in both marks and place: the project name follows the subject in
    // square brackets, the priority stands before it between two equal dots.
    EXPECT_EQ(o.EncodePrjNameNotation.s1, QStringLiteral("["));
    EXPECT_FALSE(o.EncodePrjNameNotation.Prefix);
    EXPECT_EQ(o.PriorityEncodingNotation.s2, kDot);
    EXPECT_TRUE(o.PriorityEncodingNotation.Prefix);
    EXPECT_EQ(o.CategoriesLimit1415(), 15);
    o.SetIsProjectCategory(true);
    EXPECT_EQ(o.CategoriesLimit1415(), 14);
}

TEST(OutlookSyncOptions, EncodeAndDecodeMapping)
{
    TOutlookSyncOptions o;
    // One space separates subject and marked text. An empty property, as in the third check,
    // leaves the subject bare, with no empty pair of marks.
    EXPECT_EQ(TOutlookSyncOptions::EncodeMapping("P", "S", o.EncodePrjNameNotation), QStringLiteral("S [P]"));
    EXPECT_EQ(TOutlookSyncOptions::EncodeMapping("1", "S", o.PriorityEncodingNotation), kDot + "1" + kDot + " S");
    EXPECT_EQ(TOutlookSyncOptions::EncodeMapping("", "S", o.PriorityEncodingNotation), QStringLiteral("S"));

    const TEncodingNotation prefixBrackets{QStringLiteral("<"), QStringLiteral(">"), true};
    // Each row gives a text, its notation and the expected parts. Without a complete pair of marks
    // the property is empty and the whole trimmed text is the subject, as for "Call [Bob". With
    // suffix notation the pair at the end counts: "Plan [x] trip [Work]" gives "Work" and leaves
    // "[x]" in the subject.
    const struct
    {
        QString text;
        TEncodingNotation notation;
        QString property;
        QString subject;
    } cases[] = {
        {QStringLiteral("Call Bob [Home]"), o.EncodePrjNameNotation, QStringLiteral("Home"), QStringLiteral("Call Bob")},
        {kDot + "2" + kDot + " Call Bob", o.PriorityEncodingNotation, QStringLiteral("2"), QStringLiteral("Call Bob")},
        {QStringLiteral("  Call Bob  "), o.EncodePrjNameNotation, QString(), QStringLiteral("Call Bob")},
        {QStringLiteral("Call [Bob"), o.EncodePrjNameNotation, QString(), QStringLiteral("Call [Bob")},
        {QStringLiteral("<A01> Pay rent"), prefixBrackets, QStringLiteral("A01"), QStringLiteral("Pay rent")},
        {QStringLiteral("Plan [x] trip [Work]"), o.EncodePrjNameNotation, QStringLiteral("Work"), QStringLiteral("Plan [x] trip")},
    };
    for (const auto &c : cases) {
        // The starting value must vanish even where no property is found, which shows that
        // decoding clears it.
        QString property = QStringLiteral("junk");
        QString subject;
        TOutlookSyncOptions::DecodeMapping(c.text, property, subject, c.notation);
        EXPECT_EQ(property, c.property) << c.text.toStdString();
        EXPECT_EQ(subject, c.subject) << c.text.toStdString();
    }
    // Suffix notation with equal marks.
    const TEncodingNotation suffixDots{kDot, kDot, false};
    QString property;
    QString subject;
    // With equal marks the opening one can't be told from the closing one by its character, only
    // by position: in the encoded "Task ·3·" the text between the last two dots is the property.
    TOutlookSyncOptions::DecodeMapping(TOutlookSyncOptions::EncodeMapping("3", "Task", suffixDots), property, subject,
                                       suffixDots);
    EXPECT_EQ(property, QStringLiteral("3"));
    EXPECT_EQ(subject, QStringLiteral("Task"));
}

TEST(OutlookSyncOptions, CheckSettingsDifference)
{
    TOutlookSyncOptions a;
    TOutlookSyncOptions b;
    EXPECT_EQ(a.CheckSettingsDifference(b), QString());
    b.SetSyncCategoriesWithPlaces(true);
    EXPECT_EQ(a.CheckSettingsDifference(b), QStringLiteral(" Sync Contexts with categories;"));

    // Context syncing and the use of a prefix now agree, so two differences are left: the letter
    // case of the prefix text ("Cntx:" against "cntx:") and the category limit.
    a.SetSyncCategoriesWithPlaces(true);
    a.SetIsPlacesCategoryPrefix(true);
    b.SetIsPlacesCategoryPrefix(true);
    b.SetPlacesCategoryPrefix(QStringLiteral("cntx:")); // texts compare case-sensitively
    a.SetIsLimitCategories(true);
    EXPECT_EQ(a.CheckSettingsDifference(b), QStringLiteral(" Contexts categories prefix; Contexts reduction;"));

    TOutlookSyncOptions c;
    TOutlookSyncOptions d;
    // MapPriority differs too but adds no entry of its own to the expected text. The method is
    // reported because 0 differs from the cleared value 1.
    c.SetMapPriority(true);
    c.SetEncodePriorityToSubject(true);
    c.SetPriorityEncodingMethod(0);
    c.SetUseGTDAddInUDFFields(true);
    c.SetCategoryToProcess(QStringLiteral("sync"));
    EXPECT_EQ(c.CheckSettingsDifference(d),
              QStringLiteral(" Process/delete category; Encode Priority to subject;"
                             " Encode Priority to subject-Encoding method; GTD AddIn UDF;"));
    // Both sets encode project names, so what remains is the notation, and a change in its Prefix
    // alone is enough to report it. Just the start is compared, since the differences from above
    // still follow.
    c.SetEncodeProjectName(true);
    d.SetEncodeProjectName(true);
    d.EncodePrjNameNotation.Prefix = true;
    EXPECT_TRUE(c.CheckSettingsDifference(d).startsWith(QStringLiteral(" Encode ZUV project notation;")));
}

TEST(OutlookSyncOptions, StreamVersions)
{
    TOutlookSyncOptions o;
    o.SetSyncReminders(true);
    o.SetSyncComputerName(QStringLiteral("PC"));
    o.SetSyncOnlyOnSpecifiedComputer(true);
    o.SetToDoViewNameToSync(QStringLiteral("View"));
    o.SetUseGTDAddInUDFFields(true);
    o.LimitedPlacesMasterList().Add(QStringLiteral("Home"));
    o.LimitedPlacesMasterList().Add(QStringLiteral("Work"));
    o.PriorityEncodingNotation.s1 = QStringLiteral("(");
    o.SetConflictResolution(2);
    const QByteArray v5 = SaveOptions(o, 5);
    EXPECT_EQ(v5.left(5), TBytes().I32(5).B(1).Data());

    TOutlookSyncOptions r;
    r.LoadFromStream(*ReadBuffer(v5));
    EXPECT_TRUE(r.SyncReminders());
    EXPECT_EQ(r.SyncComputerName(), QStringLiteral("PC"));
    EXPECT_EQ(r.ToDoViewNameToSync(), QStringLiteral("View"));
    EXPECT_EQ(r.LimitedPlacesMasterList().Strings(), (QStringList{"Home", "Work"}));
    EXPECT_EQ(r.PriorityEncodingNotation.s1, QStringLiteral("("));
    EXPECT_EQ(r.ConflictResolution(), 2);
    EXPECT_EQ(SaveOptions(r, 5), v5);

    // Each older version is the newer one without its last fields.
    const qsizetype sizes[] = {SaveOptions(o, 1).size(), SaveOptions(o, 2).size(), SaveOptions(o, 3).size(),
                               SaveOptions(o, 4).size(), v5.size()};
    // Going up a version adds, in turn: the GTD flag (1 byte); the view name "View" (4 bytes of
    // length, 4 of text); the computer flag and "PC" (1 + 4 + 2); the reminder flag (1).
    EXPECT_EQ(sizes[1] - sizes[0], 1);
    EXPECT_EQ(sizes[2] - sizes[1], 4 + 4);
    EXPECT_EQ(sizes[3] - sizes[2], 1 + 4 + 2);
    EXPECT_EQ(sizes[4] - sizes[3], 1);

    // Fields beyond the stored version keep their cleared values: reminders were on in o but load
    // as off from version 4.
    TOutlookSyncOptions v4;
    v4.LoadFromStream(*ReadBuffer(SaveOptions(o, 4)));
    EXPECT_FALSE(v4.SyncReminders());
    EXPECT_EQ(v4.SyncComputerName(), QStringLiteral("PC"));
    TOutlookSyncOptions v1;
    v1.LoadFromStream(*ReadBuffer(SaveOptions(o, 1)));
    EXPECT_FALSE(v1.UseGTDAddInUDFFields());
    EXPECT_TRUE(v1.ToDoViewNameToSync().isEmpty());

    QByteArray v6 = v5;
    v6[0] = 6;
    try {
        r.LoadFromStream(*ReadBuffer(v6));
        FAIL() << "newer record accepted";
    } catch (const ExNewerVersionOfFile &e) {
        EXPECT_EQ(e.Message(), FormatNewerVersionMessage());
        EXPECT_TRUE(e.Message().startsWith(
            QStringLiteral("This file was created with newer version of ZUV. Please download new version of application from ")));
    }
    // Forty bytes end inside the conflict resolution: the fields before it take 37 (4 + 1 + 4 + 21
    // + 3 + 4), so three of its four bytes are left. A partly stored number must fail too.
    EXPECT_THROW(r.LoadFromStream(*ReadBuffer(v5.left(40))), EReadError);
}

TEST(OutlookSyncOptions, XMLRoundTrip)
{
    TOutlookSyncOptions o;
    o.SetToDoVisibleOnly(true);
    o.SetToDoViewNameToSync(QStringLiteral("Next"));
    o.SetConflictResolution(1);
    o.SetEncodeProjectName(true);
    o.EncodePrjNameNotation = {QStringLiteral("{"), QStringLiteral("}"), true};
    o.SetSyncCategoriesWithPlaces(true);
    o.SetPlacesCategoryPrefix(QStringLiteral("@"));
    o.LimitedPlacesMasterList().Add(QStringLiteral("A"));
    o.LimitedPlacesMasterList().Add(QStringLiteral("B"));
    o.SetMapPriority(true);
    o.SetAutoSyncInterval(15);
    o.SetSyncReminders(true);
    o.SetSyncOnlyOnSpecifiedComputer(true);
    o.SetSyncComputerName(QStringLiteral("Desk"));

    TXMLDocument doc;
    TXMLNode root = doc.CreateDocument(QStringLiteral("Root"));
    o.SaveToXML(root);
    const TXMLNode s = root.Child(QStringLiteral("OutlookSyncSettings"));
    ASSERT_FALSE(s.IsNull());
    const std::vector<TXMLNode> children = s.Children();
    // ASSERT stops the test here, because the element access below needs this size.
    // SyncComputerName is among the 36 because the one-computer switch is on.
    ASSERT_EQ(children.size(), 36u);
    EXPECT_EQ(children.front().NodeName(), QStringLiteral("NewOutlookTasks"));
    EXPECT_EQ(children[2].NodeName(), QStringLiteral("ToDoViewName"));
    EXPECT_EQ(children.back().NodeName(), QStringLiteral("SyncComputerName"));
    EXPECT_EQ(s.Child(QStringLiteral("ToDoVisibleOnly")).Text(), QStringLiteral("-1"));
    EXPECT_EQ(s.Child(QStringLiteral("UseRedemption")).Text(), QStringLiteral("0"));
    EXPECT_EQ(s.Child(QStringLiteral("EncodePrjNameNotation")).AttributeOr(QStringLiteral("Prefix")), QStringLiteral("-1"));
    EXPECT_EQ(s.Child(QStringLiteral("ReductionMasterList")).ChildrenNamed(QStringLiteral("Category")).size(), 2u);

    TOutlookSyncOptions r;
    r.LoadFromXML(root);
    EXPECT_EQ(SaveOptions(r, 5), SaveOptions(o, 5));

    o.SetSyncOnlyOnSpecifiedComputer(false);
    TXMLDocument doc2;
    TXMLNode root2 = doc2.CreateDocument(QStringLiteral("Root"));
    o.SaveToXML(root2);
    EXPECT_TRUE(root2.Child(QStringLiteral("OutlookSyncSettings")).Child(QStringLiteral("SyncComputerName")).IsNull());
}

TEST(OutlookSyncOptions, XMLReading)
{
    TXMLDocument doc;
    // The input holds forms a reader must accept: a boolean as a word in capitals with spaces
    // around it, and an empty number, which gives the default 30.
    doc.LoadFromString(QStringLiteral(
        "<R><OutlookSyncSettings><AutoSync> TRUE </AutoSync><AutoSyncInterval></AutoSyncInterval>"
        "<ShowWarningOnConflict>0</ShowWarningOnConflict><ConflictResolution>2</ConflictResolution>"
        "<SyncComputerName>X</SyncComputerName></OutlookSyncSettings></R>"));
    TOutlookSyncOptions o;
    o.SetUseRedemption(true); // cleared first
    o.LoadFromXML(doc.DocumentElement());
    EXPECT_TRUE(o.AutoSync());
    EXPECT_EQ(o.AutoSyncInterval(), 30);
    EXPECT_FALSE(o.ShowWarningOnConflict());
    EXPECT_EQ(o.ConflictResolution(), 2);
    EXPECT_FALSE(o.UseRedemption());
    EXPECT_TRUE(o.PlacesCategoryPrefix().isEmpty()); // missing string option: empty
    EXPECT_TRUE(o.NewOutlookTasks().isEmpty());
    EXPECT_TRUE(o.SyncComputerName().isEmpty());     // not limited to one computer
    // A missing notation keeps its cleared marks, unlike the missing texts above, which become
    // empty instead of getting their cleared values.
    EXPECT_EQ(o.EncodePrjNameNotation.s1, QStringLiteral("["));

    TXMLDocument none;
    none.LoadFromString(QStringLiteral("<R/>"));
    try {
        // The settings element itself is required; single options inside it may be missing.
        o.LoadFromXML(none.DocumentElement());
        FAIL() << "missing element accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("XML node not found: \"OutlookSyncSettings\""));
    }
    // Text that can't be converted is an error and doesn't fall back to a default. "1e3" is
    // refused because the interval must be a plain whole number.
    for (const char *bad : {"<R><OutlookSyncSettings><AutoSync>maybe</AutoSync></OutlookSyncSettings></R>",
                            "<R><OutlookSyncSettings><AutoSyncInterval>1e3</AutoSyncInterval></OutlookSyncSettings></R>"}) {
        TXMLDocument d;
        d.LoadFromString(QString::fromLatin1(bad));
        EXPECT_THROW(o.LoadFromXML(d.DocumentElement()), EConvertError) << bad;
    }
}

TEST(OutlookSyncOptions, LogOptions)
{
    TOutlookSyncOptions o;
    TLogManager log;
    o.LogOptions(log);
    const QStringList cleared = LoggedTexts(log, {QStringLiteral("  Encode project name"), QStringLiteral("    Encode notation"),
                                                  QStringLiteral("  Conflict resolving"), QStringLiteral("    Encoding notation")});
    // Two labels give no line: the notations are logged only when their encoding is switched on.
    // The list starts with conflict resolving because that line comes first in the log, though its
    // label was given third.
    EXPECT_EQ(cleared, (QStringList{
                           QStringLiteral("  Conflict resolving                                           \"Add records to both sides\""),
                           QStringLiteral("  Encode project name to subject                               OFF")}));

    o.SetEncodeProjectName(true);
    o.SetMapPriority(true);
    o.SetEncodePriorityToSubject(true);
    o.SetAutoSync(true);
    // The text brings its own leading space, which is why two spaces follow the colon in the
    // expected line.
    o.SetSettingsDifference(QStringLiteral(" UDF;"));
    TLogManager log2;
    o.LogOptions(log2);
    EXPECT_EQ(LoggedTexts(log2, {QStringLiteral("    Encode notation"), QStringLiteral("    Encoding notation"),
                                 QStringLiteral("    AutoSyncInterval"), QStringLiteral("[ i]")}),
              (QStringList{QStringLiteral("    AutoSyncInterval                                           30"),
                           QStringLiteral("    Encode notation                                            \"TaskName [ProjectName]\""),
                           QStringLiteral("    Encoding notation                                          \"") + kDot +
                               QStringLiteral("Priority") + kDot + QStringLiteral(" TaskName\""),
                           QStringLiteral("[ i] Sync settings were changed:  UDF;")}));
    EXPECT_FALSE(LoggedTexts(log2, {QStringLiteral("Context reduction")}).size());
}

TEST(OutlookSyncOptions, DatabaseAndLimitedCategories)
{
    TOutlookSyncOptions o;
    EXPECT_THROW(o.FillPlacesLimitedCategories(), TZUVInternalError);
    try {
        o.SetTavoroDataBase(nullptr);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TOutlookSyncOptions.SetTavoroDataBase: Value is NOT TTavoroDataBase"));
    }

    TFakeOutlookDatabase db;
    TTaskPlace *home = db.Places.AddNewItem(QStringLiteral("Home"));
    home->SetReductionOutlookCategory(QStringLiteral(" Personal "));
    TTaskPlace *work = db.Places.AddNewItem(QStringLiteral("Work"));
    work->SetReductionOutlookCategory(QStringLiteral("Gone"));
    o.SetTavoroDataBase(&db);
    // The master list decides which categories count, without regard to case. " Personal " is
    // trimmed, matches "personal" and keeps the context's spelling; "Gone" isn't listed, so work
    // gets an entry with an empty category.
    o.LimitedPlacesMasterList().Add(QStringLiteral("personal"));
    o.FillPlacesLimitedCategories();
    ASSERT_EQ(o.PlacesLimitedCategories().size(), 2u);
    EXPECT_EQ(o.PlacesLimitedCategories()[0].Category, QStringLiteral("Personal"));
    EXPECT_EQ(o.PlacesLimitedCategories()[0].PlaceID, home->ID());
    EXPECT_TRUE(o.PlacesLimitedCategories()[1].Category.isEmpty());
    o.PlacesLimitedCategories()[1].Category = QStringLiteral(" Office ");
    // No context has the ID -1, so writing back must pass over this entry.
    o.PlacesLimitedCategories().push_back({QStringLiteral("none"), -1});
    // Categories are trimmed and written to the context with the entry's PlaceID. "Office" isn't
    // checked against the master list, which still holds just "personal".
    o.UpdatePlacesWithNewPlacesLimitedCategories();
    EXPECT_EQ(work->ReductionOutlookCategory(), QStringLiteral("Office"));
    EXPECT_EQ(home->ReductionOutlookCategory(), QStringLiteral("Personal"));

    // A context deleted after the list was filled is left out, even when a new context takes
    // its place in memory: the new one here is the very object, under another ID.
    o.FillPlacesLimitedCategories();
    o.PlacesLimitedCategories()[0].Category = QStringLiteral("personal");
    o.PlacesLimitedCategories()[1].Category = QStringLiteral("Elsewhere");
    // Ownership comes back to the test, so the object is neither deleted nor copied, and release
    // and the cast keep it at the same address.
    std::unique_ptr<TAttributeItem> removed = db.Places.RemovePlace(work->ID(), false);
    std::unique_ptr<TTaskPlace> again(static_cast<TTaskPlace *>(removed.release()));
    again->SetCaption(QStringLiteral("Again"));
    again->SetReductionOutlookCategory(QString());
    // The new ID is what tells the contexts apart: the filled list still holds the old one with
    // "Elsewhere".
    again->SetID(work->ID() + 100);
    TTaskPlace *reused = db.Places.InsertPlace(std::move(again));
    ASSERT_EQ(reused, work);
    o.UpdatePlacesWithNewPlacesLimitedCategories();
    EXPECT_TRUE(reused->ReductionOutlookCategory().isEmpty());
    EXPECT_EQ(home->ReductionOutlookCategory(), QStringLiteral("personal"));

    TOutlookSyncOptions copy;
    o.SetAutoSyncInterval(5);
    o.PriorityEncodingNotation.s1 = QStringLiteral("#");
    // Assign takes over the database pointer as well, so both sets then work on the same contexts;
    // the database isn't copied.
    copy.Assign(o);
    EXPECT_EQ(copy.TavoroDataBase(), &db);
    EXPECT_EQ(copy.AutoSyncInterval(), 5);
    EXPECT_EQ(copy.PriorityEncodingNotation.s1, QStringLiteral("#"));
    EXPECT_EQ(copy.LimitedPlacesMasterList().Strings(), o.LimitedPlacesMasterList().Strings());
    EXPECT_EQ(copy.CheckSettingsDifference(o), QString());
}

TEST(OutlookSyncOptions, RecordBytesOfAClearedSet)
{
    TOutlookSyncOptions o;
    o.LimitedPlacesMasterList().Add(QStringLiteral("M"));
    // New fields belong at the end with a new version number, as the version tests above rely on
    // older records being a shortened form of this one.
    const QByteArray expected = TBytes()
                                    .I32(5)
                                    .B(1)                        // first-time setup
                                    .S("")                       // settings difference
                                    .S("<NewOutlookTasks>")
                                    .B(0).B(0).B(1)              // to-do visible only, track, override detection
                                    .I32(2).I32(0)               // recurrence handling, conflict resolution
                                    .B(1).B(0)                   // warning on conflict, encode project name
                                    .S("[").S("]").B(0).B(0)     // project notation, auto sync
                                    .I32(30)
                                    .B(0).B(0)                   // Redemption, category sync
                                    .S("").S("")                 // process / delete category
                                    .B(0).S("Cntx:")
                                    .B(0).B(0).S("Prj:")
                                    .B(0).S("Project")
                                    .B(0).B(0)                   // to-do visible category, limit categories
                                    .I32(1).S("M")
                                    .B(0).B(0).B(0)              // map priority, Outlook priority, subject
                                    .I32(1)
                                    .S(kDot).S(kDot).B(1).B(0)   // priority notation, user-defined fields
                                    .B(0)                        // GTD add-in fields
                                    .S("")                       // to-do view
                                    .B(0).S("")                  // one computer only
                                    .B(0)                        // reminders
                                    .Data();
    EXPECT_EQ(SaveOptions(o, 5), expected);
}
