/*
 * Exercises the auto-format rules of a task database: their binary, file and XML forms, how they
 * are evaluated for a task, and who owns the rules in the list. The tests share a fixture that
 * pairs a temporary database holding three known tasks with a separate manager built from that
 * database's field definitions. Rules are added with conditions parsed from XML text, and small
 * helpers turn stream calls into byte arrays and back, so that whole blocks can be compared. The
 * string encoding mode is a variable shared by all the tests, so a test that changes it sets it
 * back to 2 before it goes on.
 */
#include "dbsettings/AutoFormatMng.h"
#include "dbsettings/ImageLibrary.h"
#include "database/TavoroDataBase.h"
#include "database/ZuvFilteringProvider.h"
#include "foundation/Environment.h"
#include "foundation/Streams.h"
#include "model/SettingsXML.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

std::unique_ptr<TTavoroDataBase> NewDatabase()
{
    return std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
}

// Sets a rule's condition from the rules of a "RootRule" element.
void SetCondition(IZUVFilterManager &aCondition, const TTavoroDataBase &aDb, const QString &aRules)
{
    TXMLDocument doc;
    // LoadFromXML is given the parent of RootRule, not RootRule itself, so the rules need one more
    // element around them.
    doc.LoadFromString(QStringLiteral("<C><RootRule>") + aRules + QStringLiteral("</RootRule></C>"));
    QStringList errors;
    // A fatal assertion only returns from this helper, which is why it must return void. The
    // calling test carries on with a condition that was not loaded.
    ASSERT_TRUE(aCondition.LoadFromXML(doc.DocumentElement(), aDb.FilteringProvider().FieldDefs(), &errors))
        << errors.join('\n').toStdString();
}

const QString KStarred = QStringLiteral("<Rule Field='Starred' ConditionID='310'/>");
// In the fixture this matches StarredWithNote, while KStarred matches both starred tasks. Tests
// use that overlap to put two rules in competition.
const QString KHasNotes = QStringLiteral("<Rule Field='Notes' ConditionID='519'/>");

// The list takes the new item over, and the returned pointer serves to set it up further. Do not
// delete it while it is listed. Empty rules leave the condition as the item's constructor made it.
TAutoFormatItem *AddRule(TAutoFormatManager &aManager, const TTavoroDataBase &aDb, const QString &aName,
                         const QString &aRules)
{
    auto *item = new TAutoFormatItem();
    item->SetName(aName);
    // The condition is parsed before the item joins the list, so a replacement handler held by the
    // list is not called for this import. The XML test relies on that when it compares the
    // recorded calls.
    if (!aRules.isEmpty())
        SetCondition(*item->Condition(), aDb, aRules);
    aManager.AutoFormatItems().Add(item);
    return item;
}

// Runs the writer against a buffer that stores straight into the returned array, so nothing has to
// be flushed or closed first. An exception from the writer passes through to the caller, which the
// version check relies on.
QByteArray Bytes(const std::function<void(QIODevice &)> &aWrite)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    aWrite(buffer);
    return data;
}

void Load(TAutoFormatManager &aManager, const QByteArray &aData)
{
    // QBuffer wants a pointer to a non-const array, so it works on a copy and the caller's block
    // can be loaded or cut again.
    QByteArray copy = aData;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    aManager.LoadFromStream(buffer);
}

// Member order matters: the manager and the tasks are built from Db, so Db has to be declared
// first. Destruction runs in reverse, so the manager goes while the field definitions it was given
// still exist.
struct TFixture
{
    std::unique_ptr<TTavoroDataBase> Db = NewDatabase();
    TAutoFormatManager Manager{Db->FilteringProvider().FieldDefs(), Db->FilteringProvider().FilterObjName()};
    TTaskNode *Plain = Db->TaskTreeRoot()->AddChild(QStringLiteral("Plain"), -1);
    TTaskNode *Starred = Db->TaskTreeRoot()->AddChild(QStringLiteral("Starred"), -1);
    TTaskNode *StarredWithNote = Db->TaskTreeRoot()->AddChild(QStringLiteral("Starred with note"), -1);
    TFixture()
    {
        Starred->SetStarred(true);
        StarredWithNote->SetStarred(true);
        // One line of text is enough to make the Notes condition match this task and not the other
        // two.
        StarredWithNote->Note() = QStringList{QStringLiteral("note")};
    }
};

} // namespace

TEST(AutoFormatMng, EmptyManagerStreamsSixBytesAndRefusesNewerBlocks)
{
    TFixture f;
    // Byte 0 is the block version, byte 1 the Enabled flag and the last four the rule count, low
    // byte first. The length 6 must be given because the literal contains zero bytes, at which a
    // plain C string would end.
    EXPECT_EQ(Bytes([&](QIODevice &s) { f.Manager.SaveToStream(s, 2); }), QByteArray("\x02\x01\0\0\0\0", 6));
    f.Manager.SetEnabled(false);
    EXPECT_EQ(Bytes([&](QIODevice &s) { f.Manager.SaveToStream(s, 2); }), QByteArray("\x02\0\0\0\0\0", 6));

    AddRule(f.Manager, *f.Db, QStringLiteral("r"), QString());
    // Version 1 can still be read, as the test of old blocks shows, but asking the writer for it
    // is an internal error.
    EXPECT_EQ(zuvtest::MessageOf<TZUVInternalError>([&] { Bytes([&](QIODevice &s) { f.Manager.SaveToStream(s, 1); }); }),
              QStringLiteral("Internal error: incorrect save stream version: 1"));
    EXPECT_EQ(zuvtest::MessageOf<ExNewerVersionOfFile>([&] { Load(f.Manager, QByteArray("\x03\x01\0\0\0\0", 6)); }),
              NewerRecordVersionMessage(QStringLiteral("autoformat stream format error.")));
    // The refused block announces no rules, so a count of 1 shows that the version is checked
    // before the existing list is emptied.
    EXPECT_EQ(f.Manager.AutoFormatItems().Count(), 1);

    // A cut-off block raises a read error and leaves the mode as it was.
    const QByteArray whole = Bytes([&](QIODevice &s) { f.Manager.SaveToStream(s, 2); });
    // The mode is moved away from 2 first. A reader that switched to UTF-8 and did not switch back
    // after the exception would then be noticed.
    StreamStringEncoding = 0;
    // The cuts end after the version byte, after the count with its promised rule absent, inside
    // the rule, and one byte before the end.
    for (int cut : {1, 6, 12, static_cast<int>(whole.size()) - 1})
        EXPECT_THROW(Load(f.Manager, whole.left(cut)), EReadError) << cut;
    EXPECT_EQ(StreamStringEncoding, 0);
    // The checks above are not fatal, so this line is reached even when one fails and later code
    // finds the usual mode.
    StreamStringEncoding = 2;
}

TEST(AutoFormatMng, StreamAndFileRoundTripKeepRulesAndUTF8)
{
    TFixture f;
    // The star has no place in a one-byte Western code page, so the name only survives if it is
    // stored as UTF-8.
    TAutoFormatItem *rule = AddRule(f.Manager, *f.Db, QStringLiteral("Étoile ★"), KStarred);
    rule->SetFormatEnabled(true);
    rule->Format().FontColor = 255;
    rule->Format().Bold = 1;
    rule->SetIconEnabled(true);
    rule->IconStruct().IconPos = 2;
    rule->IconStruct().IconIndex = 7;
    rule->IconStruct().IconHint = QStringLiteral("hint");
    // A rule's own Enabled flag and the manager's are stored separately. Both are switched off
    // here and both are checked after reading.
    AddRule(f.Manager, *f.Db, QStringLiteral("off"), QString())->SetEnabled(false);
    f.Manager.SetEnabled(false);

    // The writer uses UTF-8 whatever the current mode is, and restores it.
    StreamStringEncoding = 0;
    const QByteArray block = Bytes([&](QIODevice &s) { f.Manager.SaveToStream(s, 2); });
    EXPECT_EQ(StreamStringEncoding, 0);
    StreamStringEncoding = 2;
    EXPECT_TRUE(block.contains(QStringLiteral("Étoile ★").toUtf8()));

    const QString file = zuvtest::NewTempDir() + QStringLiteral("/rules.bin");
    f.Manager.SaveToFile(file);
    // The file is the version 2 block and nothing else, with no header of its own around it.
    EXPECT_EQ(zuvtest::ReadFile(file), block);

    TAutoFormatManager copy(f.Db->FilteringProvider().FieldDefs(), f.Db->FilteringProvider().FilterObjName());
    copy.LoadFromFile(file);
    EXPECT_FALSE(copy.Enabled());
    ASSERT_EQ(copy.AutoFormatItems().Count(), 2);
    const TAutoFormatItem &read = *copy.AutoFormatItems().Items(0);
    EXPECT_EQ(read.Name(), QStringLiteral("Étoile ★"));
    EXPECT_TRUE(read.Enabled());
    EXPECT_TRUE(read.FormatEnabled());
    EXPECT_EQ(read.Format().FontColor, 255);
    EXPECT_EQ(read.Format().Bold, 1);
    EXPECT_TRUE(read.IconEnabled());
    EXPECT_EQ(read.IconStruct().IconPos, 2);
    EXPECT_EQ(read.IconStruct().IconIndex, 7);
    EXPECT_EQ(read.IconStruct().IconHint, QStringLiteral("hint"));
    // Each manager has its own condition object, so the two are compared by the text they display.
    EXPECT_EQ(read.Condition()->GetVisualExpression(), f.Manager.AutoFormatItems().Items(0)->Condition()->GetVisualExpression());
    EXPECT_FALSE(copy.AutoFormatItems().Items(1)->Enabled());
    // Writing the copy out again also covers stored fields that the checks above do not name.
    EXPECT_EQ(Bytes([&](QIODevice &s) { copy.SaveToStream(s, 2); }), block);

    TAutoFormatManager assigned(f.Db->FilteringProvider().FieldDefs(), f.Db->FilteringProvider().FilterObjName());
    assigned.Assign(f.Manager);
    EXPECT_EQ(Bytes([&](QIODevice &s) { assigned.SaveToStream(s, 2); }), block);
    // Assign creates items of its own. Sharing them would leave two lists holding the same
    // pointers.
    EXPECT_NE(assigned.AutoFormatItems().Items(0), f.Manager.AutoFormatItems().Items(0));

    EXPECT_THROW(copy.LoadFromFile(file + QStringLiteral(".missing")), EFileError);
}

// The version 1 block is put together by hand because the writer refuses that version. Strings in
// it are a byte count followed by single-byte characters.
TEST(AutoFormatMng, OldBlocksReadAnsiStringsAndRebuildConditions)
{
    TFixture f;
    TEnvironment::Get().SetAnsiCodePage(QStringLiteral("windows-1252"));
    // A condition of an older program: the expression only, no byte code.
    auto oldCondition = [](const QByteArray &aExpression) {
        // The integer written last is the length of the expression in bytes. Since only the text
        // is stored, the reader has to build a working condition from it.
        return Bytes([&](QIODevice &s) {
            s.write("qzfs", 4);
            WriteInt32(s, 2);
            WriteInt32(s, 0);
            WriteInt32(s, 0);
            WriteInt32(s, 0);
            WriteInt32(s, static_cast<qint32>(aExpression.size()));
            s.write(aExpression);
        });
    };
    // The stream has no field tags, so this order is the format: name, Enabled, condition, format
    // switch, format, icon switch, icon. The format is switched on and the icon off, yet both
    // structures are written.
    auto rule = [&](const QByteArray &aName, bool aEnabled, const QByteArray &aExpression) {
        return Bytes([&](QIODevice &s) {
            WriteInt32(s, static_cast<qint32>(aName.size()));
            s.write(aName);
            WriteBool(s, aEnabled);
            s.write(oldCondition(aExpression));
            WriteBool(s, true);
            recColorCodingData format;
            format.BackgroundColor1_1 = 77;
            {
                // Strings inside the format structure must be written in the old mode too. The
                // scope object ends with this block, so the icon structure below needs one of its
                // own.
                TStreamEncodingScope ansi(0);
                SaveToStreamCodingStructure(format, s, 5);
            }
            WriteBool(s, false);
            recColorCodingIcon icon;
            TStreamEncodingScope ansi(0);
            SaveToStreamIconStructure(icon, s);
        });
    };
    // Version 1, Enabled on, and three rules to follow.
    QByteArray block("\x01\x01\x03\0\0\0", 6);
    // Byte E9 is é in windows-1252 but an incomplete sequence in UTF-8, so the name check shows
    // that the code page was used.
    block += rule("Caf\xE9", true, "((Starred))");
    block += rule("broken", true, "((NoSuchField=1))");
    block += rule("disabled", false, "((NoSuchField=1))");
    Load(f.Manager, block);
    EXPECT_EQ(StreamStringEncoding, 2);
    ASSERT_EQ(f.Manager.AutoFormatItems().Count(), 3);
    EXPECT_EQ(f.Manager.AutoFormatItems().Items(0)->Name(), QStringLiteral("Café"));
    EXPECT_TRUE(f.Manager.AutoFormatItems().Items(0)->Enabled());
    // A rule whose expression names an unknown field is kept but switched off, and loading goes on
    // with the next one. The third rule was stored as disabled and stays so.
    EXPECT_FALSE(f.Manager.AutoFormatItems().Items(1)->Enabled());
    EXPECT_FALSE(f.Manager.AutoFormatItems().Items(2)->Enabled());

    // The rebuilt condition works on tasks.
    recColorCodingData look;
    EXPECT_TRUE(f.Manager.EvaluateColorCodingFormat(f.Starred, look));
    EXPECT_EQ(look.BackgroundColor1_1, 77);
    // The structure still holds 77 from the call before, so it is emptied before the next task is
    // evaluated.
    InitColorCodingData(look);
    EXPECT_FALSE(f.Manager.EvaluateColorCodingFormat(f.Plain, look));
}

// List order is priority. Each property and each icon position goes to the first matching rule
// that supplies it, so several rules can contribute to the look of one task.
TEST(AutoFormatMng, FirstMatchingRuleWinsEachPropertyAndIconPosition)
{
    TFixture f;
    TAutoFormatItem *notes = AddRule(f.Manager, *f.Db, QStringLiteral("notes"), KHasNotes);
    notes->SetFormatEnabled(true);
    notes->Format().FontColor = 1;
    notes->SetIconEnabled(true);
    notes->IconStruct().IconPos = 0;
    notes->IconStruct().IconIndex = 10;
    TAutoFormatItem *starred = AddRule(f.Manager, *f.Db, QStringLiteral("starred"), KStarred);
    starred->SetFormatEnabled(true);
    starred->Format().FontColor = 2;
    starred->Format().SideBarColor = 3;
    starred->SetIconEnabled(true);
    starred->IconStruct().IconPos = 0;
    starred->IconStruct().IconIndex = 11;
    TAutoFormatItem *negative = AddRule(f.Manager, *f.Db, QStringLiteral("no position"), QString());
    // A rule with a negative icon position adds no icon: the list checked below has entries for
    // positions 0 and 1 only.
    negative->SetIconEnabled(true);
    negative->IconStruct().IconPos = -1;
    TAutoFormatItem *other = AddRule(f.Manager, *f.Db, QStringLiteral("position 1"), KStarred);
    other->SetIconEnabled(true);
    other->IconStruct().IconPos = 1;
    other->IconStruct().IconIndex = 12;

    recColorCodingData look;
    // Both format rules match this task. The first gives FontColor 1, which the second cannot
    // replace with 2, but it sets no SideBarColor, so the 3 comes from the second.
    EXPECT_TRUE(f.Manager.EvaluateColorCodingFormat(f.StarredWithNote, look));
    EXPECT_EQ(look.FontColor, 1);
    EXPECT_EQ(look.SideBarColor, 3);
    InitColorCodingData(look);
    look.FontColor = 99; // the task's own colour stays
    // The result is true although the font colour was already taken, because SideBarColor was
    // still free and got filled.
    EXPECT_TRUE(f.Manager.EvaluateColorCodingFormat(f.Starred, look));
    EXPECT_EQ(look.FontColor, 99);
    EXPECT_EQ(look.SideBarColor, 3);
    InitColorCodingData(look);
    EXPECT_FALSE(f.Manager.EvaluateColorCodingFormat(f.Plain, look));
    EXPECT_FALSE(IsColorCodingDataDifferent(look, recColorCodingData()));

    std::unique_ptr<TColorCodingIconList> icons;
    EXPECT_TRUE(f.Manager.EvaluateColorCodingIcons(f.StarredWithNote, icons));
    ASSERT_TRUE(icons);
    // Three matching rules give two icons: at position 0 index 10 beats 11, and position 1 gets
    // 12.
    ASSERT_EQ(icons->size(), 2u);
    EXPECT_EQ(icons->at(0), &notes->IconStruct()); // a reference, not a copy
    EXPECT_EQ(icons->at(1)->IconIndex, 12);
    icons.reset();
    // Without a match no list is created, so a caller has to test the pointer before using it. The
    // reset above makes sure that an old list is not mistaken for a new one.
    EXPECT_FALSE(f.Manager.EvaluateColorCodingIcons(f.Plain, icons));
    EXPECT_FALSE(icons);

    // Switched off, neither evaluation runs or touches the caller's data.
    f.Manager.SetEnabled(false);
    InitColorCodingData(look);
    EXPECT_FALSE(f.Manager.EvaluateColorCodingFormat(f.StarredWithNote, look));
    EXPECT_FALSE(IsColorCodingDataDifferent(look, recColorCodingData()));
    EXPECT_FALSE(f.Manager.EvaluateColorCodingIcons(f.StarredWithNote, icons));
    EXPECT_FALSE(icons);
}

// The ways of emptying the list differ in who frees the items, so choosing the wrong one leads to
// a leak or a double delete.
TEST(AutoFormatMng, ListOwnershipOperations)
{
    TFixture f;
    TAutoFormatItem *a = AddRule(f.Manager, *f.Db, QStringLiteral("a"), QString());
    TAutoFormatItem *b = AddRule(f.Manager, *f.Db, QStringLiteral("b"), QString());
    // This deletes the item as well as unlisting it, so a must not be used from here on.
    f.Manager.RemoveFreeAutoFormatItem(a);
    ASSERT_EQ(f.Manager.AutoFormatItems().Count(), 1);
    EXPECT_EQ(f.Manager.AutoFormatItems().Items(0), b);
    f.Manager.RemoveFreeAutoFormatItem(new TAutoFormatItem()); // not listed: freed all the same
    // This only forgets the pointers and deletes nothing, so b is still valid and is now the
    // caller's to free.
    f.Manager.RemoveAllItems();
    EXPECT_EQ(f.Manager.AutoFormatItems().Count(), 0);
    delete b; // the caller kept it
    AddRule(f.Manager, *f.Db, QStringLiteral("c"), QString());
    f.Manager.SetEnabled(false);
    f.Manager.Clear();
    EXPECT_EQ(f.Manager.AutoFormatItems().Count(), 0);
    // Clear also puts the manager back to its enabled state, not just the list to empty.
    EXPECT_TRUE(f.Manager.Enabled());
}

namespace {

// Builds a 22-byte header followed by the payload. Byte 14 takes the payload length and byte 18
// the offset 22 where the payload starts, so "first" gives length 5 and 27 bytes in all. The
// length goes into a single byte, so payloads must stay below 256 bytes.
QByteArray Icon(const QByteArray &aPayload)
{
    QByteArray b(22, '\0');
    auto *d = reinterpret_cast<uchar *>(b.data());
    d[2] = 1;
    d[4] = 1;
    d[6] = 16;
    d[7] = 16;
    d[10] = 1;
    d[12] = 32;
    d[14] = static_cast<uchar>(aPayload.size());
    d[18] = 22;
    return b + aPayload;
}

} // namespace

// An icon index only means something within one library, so the XML carries the picture itself
// along with the rule and the reader works out a new index.
TEST(AutoFormatMng, XMLRoundTripCarriesIconsAndReplacesValues)
{
    TFixture f;
    TImageLibraryManager library;
    library.AddItem(Icon("first"), QStringLiteral("one"));
    library.AddItem(Icon("second"), QStringLiteral("two"));
    TAutoFormatItem *rule = AddRule(f.Manager, *f.Db, QStringLiteral("Starred"), KStarred);
    rule->SetFormatEnabled(true);
    rule->Format().HighlightColor = 4;
    rule->SetIconEnabled(true);
    rule->IconStruct().IconPos = 1;
    // Indexes follow the order of the AddItem calls, so 1 is the picture captioned "two".
    rule->IconStruct().IconIndex = 1;
    rule->IconStruct().IconHint = QStringLiteral("h");
    TAutoFormatItem *off = AddRule(f.Manager, *f.Db, QStringLiteral("Off"), QString());
    off->SetEnabled(false);
    off->IconStruct().IconIndex = 0; // icon switched off: no picture carried

    TXMLDocument doc;
    doc.CreateDocument(QStringLiteral("AutoformatRoot"));
    f.Manager.SaveToXML(doc.DocumentElement(), &library);
    const std::vector<TXMLNode> items = doc.DocumentElement().Children();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].AttributeOr(QStringLiteral("FormatEnabled")), QStringLiteral("true"));
    EXPECT_EQ(items[0].AttributeOr(QStringLiteral("IconEnabled")), QStringLiteral("true"));
    // Switches are written only when they differ from the default. A reader must therefore take a
    // missing Enabled as true and a missing FormatEnabled as false.
    EXPECT_FALSE(items[0].Attribute(QStringLiteral("Enabled")).has_value());
    EXPECT_EQ(items[0].Child(QStringLiteral("IcoData")).AttributeOr(QStringLiteral("Caption")), QStringLiteral("two"));
    EXPECT_EQ(items[1].AttributeOr(QStringLiteral("Enabled")), QStringLiteral("false"));
    EXPECT_FALSE(items[1].Attribute(QStringLiteral("FormatEnabled")).has_value());
    EXPECT_TRUE(items[1].Child(QStringLiteral("IcoData")).IsNull());
    EXPECT_FALSE(items[1].Child(QStringLiteral("Ico")).IsNull());
    QStringList names;
    for (const TXMLNode &child : items[0].Children())
        names << child.NodeName();
    EXPECT_EQ(names, (QStringList{"Condition", "Fmt", "Ico", "IcoData"}));

    // Into another database's library: the picture is added and the index follows it.
    TImageLibraryManager other;
    // One picture is already here, so the imported "two" becomes item 1 and the count rises to
    // two.
    other.AddItem(Icon("zero"), QStringLiteral("zero"));
    TAutoFormatManager read(f.Db->FilteringProvider().FieldDefs(), f.Db->FilteringProvider().FilterObjName());
    // Switched off beforehand, so that finding it on afterwards shows that LoadFromXML did it.
    read.SetEnabled(false);
    QStringList errors;
    EXPECT_EQ(read.LoadFromXML(doc.DocumentElement(), &other, &errors), 2);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(read.Enabled());
    ASSERT_EQ(read.AutoFormatItems().Count(), 2);
    const TAutoFormatItem &first = *read.AutoFormatItems().Items(0);
    EXPECT_EQ(first.IconStruct().IconIndex, 1);
    EXPECT_EQ(other.Count(), 2);
    EXPECT_EQ(other.Items(1)->Caption, QStringLiteral("two"));
    EXPECT_EQ(first.IconStruct().IconPos, 1);
    EXPECT_EQ(first.IconStruct().IconHint, QStringLiteral("h"));
    EXPECT_EQ(first.Format().HighlightColor, 4);
    EXPECT_TRUE(first.FormatEnabled());
    EXPECT_FALSE(read.AutoFormatItems().Items(1)->Enabled());
    // The rule was saved with index 0 but without a picture. Keeping the 0 would point it at
    // "zero", an unrelated picture of this library, so the index becomes -1.
    EXPECT_EQ(read.AutoFormatItems().Items(1)->IconStruct().IconIndex, -1);
    std::unique_ptr<TColorCodingIconList> icons;
    EXPECT_TRUE(read.EvaluateColorCodingIcons(f.Starred, icons));
    EXPECT_FALSE(read.EvaluateColorCodingIcons(f.Plain, icons));

    // The list hands its replacement handler to rules added later, which use it both ways.
    QStringList calls;
    // The handler belongs to the list and outlives the Clear below, which is why the rule added
    // after it is still exported through it.
    f.Manager.AutoFormatItems().SetOnImportExportReplaceDataValue(
        [&](const QString &aField, const QString &aOld, bool bImport) {
            calls << QStringLiteral("%1 %2 %3").arg(aField, aOld, bImport ? "in" : "out");
            // On export the returned text replaces the stored value, quotes included. On import an
            // empty result keeps the value from the file.
            return bImport ? QString() : QStringLiteral("'Plain'");
        });
    f.Manager.Clear();
    AddRule(f.Manager, *f.Db, QStringLiteral("c"),
            QStringLiteral("<Rule Field='Caption' ConditionID='512' DataValue=\"'Starred'\" DataType='string'/>"));
    TXMLDocument out;
    out.CreateDocument(QStringLiteral("AutoformatRoot"));
    f.Manager.SaveToXML(out.DocumentElement(), &library);
    EXPECT_EQ(calls, QStringList{"Caption 'Starred' out"});
    read.AutoFormatItems().SetOnImportExportReplaceDataValue(f.Manager.AutoFormatItems().OnImportExportReplaceDataValue());
    EXPECT_EQ(read.LoadFromXML(out.DocumentElement(), &other, &errors), 1);
    EXPECT_EQ(calls.last(), QStringLiteral("Caption 'Plain' in"));
    recColorCodingData look;
    // The exported rule had its format switched off, so it is switched on here to make a match
    // visible.
    read.AutoFormatItems().Items(0)->SetFormatEnabled(true);
    read.AutoFormatItems().Items(0)->Format().FontColor = 8;
    // The condition was written for 'Starred' and now matches Plain, so the replaced value really
    // went into the XML.
    EXPECT_TRUE(read.EvaluateColorCodingFormat(f.Plain, look));
    EXPECT_EQ(look.FontColor, 8);
}

TEST(AutoFormatMng, XMLReaderEdgeCases)
{
    TFixture f;
    AddRule(f.Manager, *f.Db, QStringLiteral("kept"), QString());
    TImageLibraryManager library;
    // A null node returns 0 and leaves the rules alone. The empty root element at the end of this
    // test also returns 0 but clears the list.
    EXPECT_EQ(f.Manager.LoadFromXML(TXMLNode(), &library, nullptr), 0);
    EXPECT_EQ(f.Manager.AutoFormatItems().Count(), 1);

    TXMLDocument doc;
    // Element names match whatever their case, other elements are passed over, and -1 counts as
    // true for a switch.
    doc.LoadFromString(QStringLiteral(
        "<AutoformatRoot>"
        "<autoformatITEM Name='Mixed case' IconEnabled='-1'><Ico IconPos='3'/></autoformatITEM>"
        "<Other Name='skipped'/>"
        "<AutoFormatItem Name='Bad icon' IconEnabled='1'><Ico IconPos='2'/><IcoData Caption='x'>bm90IGFuIGljb24=</IcoData></AutoFormatItem>"
        "<AutoFormatItem Name='Bad rule'><Condition><RootRule><Rule Field='NoSuchField' ConditionID='310'/></RootRule></Condition></AutoFormatItem>"
        "</AutoformatRoot>"));
    QStringList errors{QStringLiteral("earlier")};
    // The result counts the faulty rules too: a bad picture or condition is reported, but its rule
    // stays in the list.
    EXPECT_EQ(f.Manager.LoadFromXML(doc.DocumentElement(), &library, &errors), 3);
    ASSERT_EQ(f.Manager.AutoFormatItems().Count(), 3);
    const TAutoFormatItem &mixed = *f.Manager.AutoFormatItems().Items(0);
    EXPECT_EQ(mixed.Name(), QStringLiteral("Mixed case"));
    EXPECT_TRUE(mixed.Enabled());
    EXPECT_TRUE(mixed.IconEnabled());
    EXPECT_EQ(mixed.IconStruct().IconPos, 3);
    EXPECT_EQ(mixed.IconStruct().IconIndex, -1);
    EXPECT_EQ(f.Manager.AutoFormatItems().Items(1)->IconStruct().IconIndex, -1);
    EXPECT_EQ(library.Count(), 0);
    // New messages go after those already in the list. Each faulty rule adds a blank line, a line
    // with its name and then its messages, so the indexes run: 0 earlier, 1 blank, 2 name, 3
    // message, 4 blank, 5 name, and messages from 6.
    ASSERT_GE(errors.size(), 7);
    EXPECT_EQ(errors.mid(0, 3), (QStringList{"earlier", "", "Rule: \"Bad icon\""}));
    EXPECT_EQ(errors.at(4), QString());
    EXPECT_EQ(errors.at(5), QStringLiteral("Rule: \"Bad rule\""));

    doc.LoadFromString(QStringLiteral("<AutoformatRoot/>"));
    EXPECT_EQ(f.Manager.LoadFromXML(doc.DocumentElement(), &library, nullptr), 0);
    EXPECT_EQ(f.Manager.AutoFormatItems().Count(), 0);
}
