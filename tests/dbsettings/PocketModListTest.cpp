/*
 * Tests of the booklet sheets, their eight pages and the print options, which a manager holds for
 * all sheets and a sheet may override locally. Expected streams are assembled byte by byte with
 * TBytes helpers, then compared with what the manager writes or fed to its loader, so the stored
 * format is pinned apart from the code that writes it. Other tests cover page descriptions, sheet
 * names and ownership, partial copying, and the way report and template paths are shortened and
 * restored. The path test changes the global program folder and puts it back at the end.
 */
#include "dbsettings/PocketModList.h"
#include "foundation/Environment.h"
#include "foundation/Exceptions.h"
#include "foundation/LogManager.h"
#include "foundation/Services.h"
#include "support/TestSupport.h"
#include "SettingsStreamBytes.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// The bytes of a page as every version writes it.
TBytes &PageBytes(TBytes &b, qint32 aCode, const QString &aStr1 = QString(), qint32 aInt = 0)
{
    // The layout is the item code, a count of 2 with two integers, a count of 4 with four strings,
    // the caption, the date mode, four flags, and the zoom task's GUID and name. The first flag is
    // ShowContext; the last is StrikethroughCompleted, which is 1 because a new page has it on.
    return b.I32(aCode).I32(2).I32(aInt).I32(0).I32(4).Str(aStr1).Str(QString()).Str(QString()).Str(QString())
        .Str(QString()).I32(0).B(0).B(0).B(0).B(1).Guid(TGUID()).Str(QString());
}

// Takes its bytes by value and returns the longer block, so the caller must use the result;
// PageBytes, in contrast, extends the caller's block in place.
TBytes OptionsBytes(TBytes b, qint32 aVersion, qint32 aLines, qint32 aWidth)
{
    b.I32(aLines).Str(QStringLiteral("app")).Str(QStringLiteral("PocketModTemplate-Letter.rtf")).Str(QString())
        .Str(QStringLiteral("Last"));
    // The text width exists only from stream version 2 on; aWidth is ignored for version 1.
    if (aVersion >= 2)
        b.I32(aWidth);
    return b;
}

} // namespace

TEST(PocketModList, Defaults)
{
    TPocketModPage page;
    EXPECT_EQ(page.ItemCode, pmitBlank);
    EXPECT_TRUE(page.ToDoViewQueryOptions.StrikethroughCompleted);
    EXPECT_EQ(page.ToDoViewQueryOptions.ShowDateTime, sdtmHide);
    EXPECT_TRUE(IsNullGUID(page.ToDoViewQueryOptions.ZoomTaskGUID));

    TPocketModListManager mgr;
    const TPocketModOptions &o = mgr.PocketModOptions();
    EXPECT_EQ(o.LinesPerPage(), 25);
    EXPECT_EQ(o.MaxTextWidthInPixels(), 235);
    EXPECT_EQ(o.GetTemplateShortFileName(), QStringLiteral("PocketModTemplate-Letter.rtf"));
    EXPECT_EQ(o.LastPocketModUsed(), QString());

    TPocketModSheet sheet(&mgr);
    EXPECT_FALSE(sheet.UseLocalSettings());
    EXPECT_FALSE(sheet.HasLocalSettings());
    // Addresses are compared, not values: without local settings a sheet uses the manager's own
    // options object, so later changes to the shared options reach it too.
    EXPECT_EQ(&sheet.ActiveSettings(), &mgr.PocketModOptions());
    sheet.SetUseLocalSettings(true);
    EXPECT_EQ(&sheet.ActiveSettings(), &sheet.GetLocalSettings());
    for (int i = 0; i < TPocketModSheet::KPageCount; ++i)
        EXPECT_EQ(sheet.Pages(i).ItemCode, pmitBlank);
}

TEST(PocketModList, InfoAsText)
{
    struct TCase
    {
        const char *What;
        // Applied to a freshly built page, so a case lists only the fields that differ from the
        // defaults.
        std::function<void(TPocketModPage &)> Set;
        QString Text;
    };
    const TCase cases[] = {
        {"cover",
         [](TPocketModPage &p) {
             p.ItemCode = pmitCover;
             p.ItemStrParam = QStringLiteral("Ann");
             p.ItemStrParam2 = QStringLiteral("Main St");
             p.ItemStrParam3 = QStringLiteral("555");
             p.ItemStrParam4 = QStringLiteral("a@b.c");
         },
         QStringLiteral("Ostrivanplanner PocketMod Cover.") + CRLF + QStringLiteral("Name: Ann") + CRLF
             + QStringLiteral("Address: Main St") + CRLF + QStringLiteral("Telephone: 555") + CRLF
             + QStringLiteral("Email: a@b.c") + CRLF},
        {"blank", [](TPocketModPage &) {}, QStringLiteral("Blank page")},
        {"plain view",
         [](TPocketModPage &p) {
             p.ItemCode = pmitToDoView;
             p.ItemStrParam = QStringLiteral("Next");
             p.ItemIntParam = 2;
         },
         QStringLiteral("To-Do View: Next") + CRLF + QStringLiteral("Page #2") + CRLF},
        {"view with everything",
         [](TPocketModPage &p) {
             // ItemIntParam stays at its default here, which is why the text says "Page #0". Each
             // shown column adds its name and "; ", so the Show line ends with a separator and a
             // space.
             p.ItemCode = pmitToDoView;
             p.ItemStrParam = QStringLiteral("Next");
             p.ToDoViewQueryOptions.ZoomTaskName = QStringLiteral("Home");
             p.ToDoViewQueryOptions.CustomCaption = QStringLiteral("Cap");
             p.ToDoViewQueryOptions.ShowDateTime = sdtmDue;
             p.ToDoViewQueryOptions.ShowProject = true;
             p.ToDoViewQueryOptions.ShowContext = true;
         },
         QStringLiteral("To-Do View: Next") + CRLF + QStringLiteral("Page #0") + CRLF + QStringLiteral("Zoom: Home")
             + CRLF + QStringLiteral("Caption: Cap") + CRLF
             + QStringLiteral("Show: due date; project; contexts; ") + CRLF},
        {"widget by name",
         [](TPocketModPage &p) {
             p.ItemCode = pmitWidget;
             p.ItemStrParam = QStringLiteral("Clock");
             // The file name is set as well but does not appear in the text: a widget's name takes
             // precedence, and the file is named only when there is no name.
             p.ItemStrParam2 = QStringLiteral("w.txt");
         },
         QStringLiteral("Widget: Clock")},
        {"widget from file",
         [](TPocketModPage &p) {
             p.ItemCode = pmitWidget;
             p.ItemStrParam2 = QStringLiteral("w.txt");
         },
         QStringLiteral("Widget from file: w.txt")},
        {"task with notes",
         [](TPocketModPage &p) {
             p.ItemCode = pmitOutline;
             // For an outline item, -1 selects a single task with its notes. The text then has
             // neither a page line nor a Show line, although ShowContext is set.
             p.ItemIntParam = -1;
             p.ToDoViewQueryOptions.ZoomTaskName = QStringLiteral("T");
             p.ToDoViewQueryOptions.ShowContext = true;
             p.ToDoViewQueryOptions.CustomCaption = QStringLiteral("C");
         },
         QStringLiteral("Task with notes: T") + CRLF + QStringLiteral("Caption: C") + CRLF},
        {"branch",
         [](TPocketModPage &p) {
             p.ItemCode = pmitOutline;
             p.ItemIntParam = 1;
             p.ToDoViewQueryOptions.ZoomTaskName = QStringLiteral("T");
             // With a page number of 1 the same item code describes a branch. Its Show line comes
             // before the caption, the reverse of the order used for a view.
             p.ToDoViewQueryOptions.ShowDateTime = sdtmStart;
             p.ToDoViewQueryOptions.CustomCaption = QStringLiteral("C");
         },
         QStringLiteral("Branch: T") + CRLF + QStringLiteral("Page #1") + CRLF + QStringLiteral("Show: start date; ")
             + CRLF + QStringLiteral("Caption: C") + CRLF},
        {"unknown code", [](TPocketModPage &p) { p.ItemCode = static_cast<TPocketModeItemCode>(9); },
         QStringLiteral("Internal Error: No description for new PocketMod item")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        TPocketModPage page;
        c.Set(page);
        EXPECT_EQ(page.InfoAsText(), c.Text);
    }
}

TEST(PocketModList, StreamBytesAndRoundTrip)
{
    TPocketModListManager mgr;
    mgr.PocketModOptions().SetApplicationToRun(QStringLiteral("app"));
    mgr.PocketModOptions().SetLastPocketModUsed(QStringLiteral("Last"));
    mgr.PocketModOptions().SetMaxTextWidthInPixels(300);
    auto sheet = std::make_unique<TPocketModSheet>(&mgr);
    sheet->SetName(QStringLiteral("Week"));
    sheet->Front().ItemCode = pmitToDoView;
    sheet->Front().ItemStrParam = QStringLiteral("Next");
    sheet->Front().ItemIntParam = 3;
    mgr.Add(std::move(sheet));

    TBytes b;
    // The magic text is written raw, without a length in front, unlike the sheet name. Then come
    // the stream version 2 and the sheet count 1.
    b.Raw("PocketModList").I32(2).I32(1).Str(QStringLiteral("Week"));
    PageBytes(b, pmitToDoView, QStringLiteral("Next"), 3);
    // A sheet always stores eight pages. The front page is the first of them, so seven blank ones
    // follow.
    for (int i = 1; i < 8; ++i)
        PageBytes(b, pmitBlank);
    // This zero says that the sheet has no local options, so the shared options come next. They
    // stand once, after the last sheet.
    b.B(0);
    const QByteArray expected = OptionsBytes(b, 2, 25, 300);
    EXPECT_EQ(WrittenBytes([&](QIODevice &s) { mgr.SaveToStream(s, 2); }), expected);

    // A full page and local options survive a round trip.
    TPocketModSheet *s0 = mgr.GetPocketMod(0);
    // Page 6 is filled with values that differ from the defaults, so a field lost on the way would
    // show up when it is read back.
    TPocketModPage &p = s0->Page(6);
    p.ItemCode = pmitOutline;
    p.ItemIntParam = -1;
    p.ItemIntParam2 = 77;
    p.ItemStrParam4 = QStringLiteral("mail");
    p.ToDoViewQueryOptions.ShowDateTime = sdtmDue;
    p.ToDoViewQueryOptions.UseColor = true;
    p.ToDoViewQueryOptions.StrikethroughCompleted = false;
    p.ToDoViewQueryOptions.ZoomTaskGUID = TestGUID(4);
    p.ToDoViewQueryOptions.ZoomTaskName = QStringLiteral("Zoomed");
    s0->SetUseLocalSettings(true);
    s0->GetLocalSettings().SetLinesPerPage(40);
    s0->GetLocalSettings().SetMaxTextWidthInPixels(111);
    const QByteArray bytes = WrittenBytes([&](QIODevice &s) { mgr.SaveToStream(s, 2); });

    TPocketModListManager read;
    // The reading manager already holds a sheet. A count of 1 after loading shows that the stream
    // replaces the list instead of adding to it.
    read.Add(std::make_unique<TPocketModSheet>(&read));
    QBuffer buf;
    OpenForRead(buf, bytes);
    read.LoadFromStream(buf);
    // Ending exactly at the end proves that the reader took each field at its stored size and left
    // nothing over.
    EXPECT_EQ(buf.pos(), buf.size());
    ASSERT_EQ(read.Count(), 1);
    TPocketModSheet *r = read.GetPocketMod(0);
    // A loaded sheet must belong to the manager that read it, since that is where it finds the
    // shared options.
    EXPECT_EQ(r->PocketModListManager(), &read);
    EXPECT_EQ(r->Name(), QStringLiteral("Week"));
    EXPECT_EQ(r->Front().ItemStrParam, QStringLiteral("Next"));
    const TPocketModPage &rp = r->Page(6);
    EXPECT_EQ(rp.ItemCode, pmitOutline);
    EXPECT_EQ(rp.ItemIntParam, -1);
    EXPECT_EQ(rp.ItemIntParam2, 77);
    EXPECT_EQ(rp.ItemStrParam4, QStringLiteral("mail"));
    EXPECT_EQ(rp.ToDoViewQueryOptions.ShowDateTime, sdtmDue);
    EXPECT_TRUE(rp.ToDoViewQueryOptions.UseColor);
    EXPECT_FALSE(rp.ToDoViewQueryOptions.StrikethroughCompleted);
    EXPECT_EQ(rp.ToDoViewQueryOptions.ZoomTaskGUID, TestGUID(4));
    EXPECT_EQ(rp.ToDoViewQueryOptions.ZoomTaskName, QStringLiteral("Zoomed"));
    EXPECT_TRUE(r->UseLocalSettings());
    EXPECT_EQ(r->ActiveSettings().LinesPerPage(), 40);
    EXPECT_EQ(r->ActiveSettings().MaxTextWidthInPixels(), 111);
    // The local width of 111 and the shared 300 are stored separately, and neither may overwrite
    // the other.
    EXPECT_EQ(read.PocketModOptions().MaxTextWidthInPixels(), 300);
    EXPECT_EQ(read.PocketModOptions().LastPocketModUsed(), QStringLiteral("Last"));
}

TEST(PocketModList, VersionOneCarriesNoTextWidth)
{
    TBytes b;
    b.Raw("PocketModList").I32(1).I32(1).Str(QStringLiteral("S"));
    for (int i = 0; i < 8; ++i)
        PageBytes(b, pmitBlank);
    // The flag is 1, so a block of local options follows directly, ahead of the shared ones. The
    // line counts 30 and 31 tell the two blocks apart.
    b.B(1);
    b = OptionsBytes(b, 1, 30, 0);           // the sheet's local options
    const QByteArray bytes = OptionsBytes(b, 1, 31, 0); // the shared options

    TPocketModListManager mgr;
    // Version 1 has no width to read, so the shared options keep what they held before loading,
    // here 500. The sheet's local options are new and show the default of 235.
    mgr.PocketModOptions().SetMaxTextWidthInPixels(500);
    QBuffer buf;
    OpenForRead(buf, bytes);
    mgr.LoadFromStream(buf);
    EXPECT_EQ(buf.pos(), buf.size());
    EXPECT_EQ(mgr.PocketModOptions().LinesPerPage(), 31);
    EXPECT_EQ(mgr.PocketModOptions().MaxTextWidthInPixels(), 500);
    TPocketModOptions &local = mgr.GetPocketMod(0)->GetLocalSettings();
    EXPECT_EQ(local.LinesPerPage(), 30);
    EXPECT_EQ(local.MaxTextWidthInPixels(), 235);

    // Written back at version 1, the width is left out again.
    EXPECT_EQ(WrittenBytes([&](QIODevice &s) { mgr.SaveToStream(s, 1); }), bytes);
}

TEST(PocketModList, PageOfAFutureWriterSkipsExtraValues)
{
    TBytes b;
    // Three integers and five strings are announced, though a page keeps two and four. The reader
    // has to consume the surplus 7 and "extra" as well; otherwise "extra" would be taken for the
    // caption and all later fields would be out of step.
    b.I32(0x0102).I32(3).I32(5).I32(6).I32(7).I32(5);
    for (const char *s : {"a", "b", "c", "d", "extra"})
        b.Str(QString::fromLatin1(s));
    b.Str(QStringLiteral("cap")).I32(0x0101).B(1).B(0).B(0).B(1).Guid(TestGUID(2)).Str(QStringLiteral("z"));
    TPocketModPage page;
    QBuffer buf;
    OpenForRead(buf, b);
    page.LoadFromStream(buf, 2);
    EXPECT_EQ(buf.pos(), buf.size());
    EXPECT_EQ(page.ItemCode, pmitToDoView); // the low byte of 0x0102
    EXPECT_EQ(page.ItemIntParam, 5);
    EXPECT_EQ(page.ItemIntParam2, 6);
    EXPECT_EQ(page.ItemStrParam4, QStringLiteral("d"));
    EXPECT_EQ(page.ToDoViewQueryOptions.CustomCaption, QStringLiteral("cap"));
    // Only the low byte counts here too: 0x0101 gives 1, the start date.
    EXPECT_EQ(page.ToDoViewQueryOptions.ShowDateTime, sdtmStart);
    EXPECT_TRUE(page.ToDoViewQueryOptions.ShowContext);
    EXPECT_EQ(page.ToDoViewQueryOptions.ZoomTaskName, QStringLiteral("z"));
}

TEST(PocketModList, BadBlocks)
{
    struct TCase
    {
        const char *What;
        QByteArray Bytes;
        QString Message; // empty: a read error
    };
    TBytes fewInts;
    // The page begins with item code 1 and announces no integers at all.
    fewInts.Raw("PocketModList").I32(2).I32(1).Str(QStringLiteral("S")).I32(1).I32(0);
    // The zero padding leaves plenty to read, so the refusal must come from checking the count and
    // not from running out of data.
    fewInts.Raw(QByteArray(600, '\0'));
    TBytes fewStrings;
    // This page has one integer but announces only three strings, one short of the four a page
    // needs.
    fewStrings.Raw("PocketModList").I32(2).I32(1).Str(QStringLiteral("S")).I32(1).I32(1).I32(0).I32(3);
    fewStrings.Raw(QByteArray(600, '\0'));
    const TCase cases[] = {
        {"magic", TBytes().Raw("PocketModLisT").I32(2).I32(0), QStringLiteral("Invalid PocketMod stream format")},
        {"newer version", TBytes().Raw("PocketModList").I32(3).I32(0), QStringLiteral("PocketMod stream version mismatch")},
        {"no integers", fewInts, QStringLiteral("Invalid stream format: TPocketModPage")},
        {"three strings", fewStrings, QStringLiteral("Invalid stream format: TPocketModPage")},
        {"sheet count beyond the data", TBytes().Raw("PocketModList").I32(2).I32(10000000), QString()},
        {"cut off magic", TBytes().Raw("Pocket"), QString()},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        TPocketModListManager mgr;
        // A sheet is held beforehand to show what a failed load leaves behind: the list ends up
        // empty in each case, even when the magic text is already wrong.
        mgr.Add(std::make_unique<TPocketModSheet>(&mgr));
        QBuffer buf;
        OpenForRead(buf, c.Bytes);
        // Format errors are checked by their exact message, while data that ends too early is
        // checked by the exception type alone.
        if (c.Message.isEmpty())
            EXPECT_THROW(mgr.LoadFromStream(buf), EReadError);
        else
            EXPECT_EQ(zuvtest::MessageOf<Exception>([&] { mgr.LoadFromStream(buf); }), c.Message);
        EXPECT_EQ(mgr.Count(), 0);
    }
}

TEST(PocketModList, NamesAndRemoval)
{
    TPocketModListManager mgr;
    auto add = [&mgr](const QString &aName) {
        auto s = std::make_unique<TPocketModSheet>(&mgr);
        s->SetName(aName);
        // The raw pointer is taken before ownership moves to the manager. It stays usable for as
        // long as the manager keeps the sheet.
        TPocketModSheet *raw = s.get();
        mgr.Add(std::move(s));
        return raw;
    };
    TPocketModSheet *week = add(QStringLiteral("Week"));
    TPocketModSheet *week1 = add(QStringLiteral("week 1"));
    EXPECT_EQ(mgr.GetPocketModByName(QStringLiteral("WEEK")), week);
    // Names are compared without regard to case. The second argument is a sheet to leave out of
    // the check, so that a sheet does not clash with its own name; null leaves out none.
    EXPECT_FALSE(mgr.IsPocketModNameUniq(QStringLiteral("WEEK"), nullptr));
    EXPECT_TRUE(mgr.IsPocketModNameUniq(QStringLiteral("WEEK"), week));
    EXPECT_EQ(mgr.GetUniqPocketModName(QStringLiteral("Day"), nullptr), QStringLiteral("Day"));
    // "Week" is taken, and "week 1" blocks "Week 1" because case is ignored, so the first free
    // number is 2.
    EXPECT_EQ(mgr.GetUniqPocketModName(QStringLiteral("Week"), nullptr), QStringLiteral("Week 2"));
    // The excluded sheet's own name does not count as taken.
    EXPECT_EQ(mgr.GetUniqPocketModName(QStringLiteral("Week"), week1), QStringLiteral("Week 1"));
    EXPECT_EQ(mgr.GetUniqPocketModName(QStringLiteral("Week"), week), QStringLiteral("Week"));

    // This sheet lives on the stack and was never added. Removing it must do nothing, as freeing
    // it would be an error; a null pointer is ignored as well.
    TPocketModSheet outsider(&mgr);
    mgr.RemoveFreeItem(&outsider);
    mgr.RemoveFreeItem(nullptr);
    EXPECT_EQ(mgr.Count(), 2);
    // The manager frees the sheet here, so week must not be used after this line.
    mgr.RemoveFreeItem(week);
    ASSERT_EQ(mgr.Count(), 1);
    EXPECT_EQ(mgr.GetPocketMod(0), week1);

    // The replaced sheet comes back to the caller as its owner, which keeps week1 valid for the
    // comparison below.
    auto replaced = mgr.PutPocketMod(0, std::make_unique<TPocketModSheet>(&mgr));
    EXPECT_EQ(replaced.get(), week1);
    mgr.Clear();
    EXPECT_EQ(mgr.Count(), 0);
    EXPECT_EQ(mgr.PocketModOptions().LinesPerPage(), 25);
}

TEST(PocketModList, AssignCopiesAllButTheExcludedFields)
{
    TPocketModListManager mgr;
    TPocketModSheet src(&mgr);
    src.SetName(QStringLiteral("Src"));
    src.Back().ItemCode = pmitCover;
    // The second integer, the strikethrough flag, the sheet name and the last used name are the
    // fields Assign leaves out. Each gets a value other than its default here, so a copy by
    // mistake would be noticed.
    src.Back().ItemIntParam2 = 9;
    src.Back().ItemStrParam3 = QStringLiteral("tel");
    src.Back().ToDoViewQueryOptions.StrikethroughCompleted = false;
    src.Back().ToDoViewQueryOptions.ZoomTaskGUID = TestGUID(5);
    src.SetUseLocalSettings(true);
    src.GetLocalSettings().SetLinesPerPage(12);
    src.GetLocalSettings().SetLastPocketModUsed(QStringLiteral("not copied"));

    TPocketModSheet dst(&mgr);
    dst.Assign(src);
    EXPECT_EQ(dst.Name(), QString());
    EXPECT_EQ(dst.Back().ItemCode, pmitCover);
    EXPECT_EQ(dst.Back().ItemStrParam3, QStringLiteral("tel"));
    EXPECT_EQ(dst.Back().ItemIntParam2, 0);
    EXPECT_TRUE(dst.Back().ToDoViewQueryOptions.StrikethroughCompleted);
    EXPECT_EQ(dst.Back().ToDoViewQueryOptions.ZoomTaskGUID, TestGUID(5));
    EXPECT_TRUE(dst.UseLocalSettings());
    // The local options are copied, as the 12 lines show, but the name of the last used sheet
    // within them stays empty.
    EXPECT_EQ(dst.ActiveSettings().LinesPerPage(), 12);
    EXPECT_EQ(dst.ActiveSettings().LastPocketModUsed(), QString());
}

TEST(PocketModList, ReportAndTemplatePaths)
{
    TPocketModOptions o;
    const QString def = TPocketModOptions::DefaultReportFile();
    EXPECT_EQ(def, GetReportsFolder(false) + QStringLiteral("/ZUVPocketModReport.rtf"));
    EXPECT_TRUE(QFileInfo(GetReportsFolder(false)).isDir());
    EXPECT_TRUE(def.startsWith(zuvtest::TempRoot()));
    EXPECT_EQ(o.ReportFilePath(), def);

    // Blanks around the path are trimmed and case is ignored when it is compared with the default,
    // so the path reads back in its usual spelling.
    o.SetReportFilePath(QStringLiteral("  ") + def.toUpper() + QStringLiteral(" "));
    EXPECT_EQ(o.ReportFilePath(), def);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    o.SaveToStream(buf, 2);
    // The default is stored as nothing.
    EXPECT_EQ(buf.data(), TBytes().I32(25).Str(QString()).Str(QStringLiteral("PocketModTemplate-Letter.rtf"))
                              .Str(QString()).Str(QString()).I32(235).Data());
    o.SetReportFilePath(QStringLiteral(" /tmp/r.rtf "));
    EXPECT_EQ(o.ReportFilePath(), QStringLiteral("/tmp/r.rtf"));

    // The environment is shared by the whole test program, so the folder is saved here and
    // restored on the last line. The checks between are EXPECT and not ASSERT, so a failed one
    // does not skip the restoring.
    const QString savedProgramFolder = TEnvironment::Get().ProgramFolder();
    TEnvironment::Get().SetProgramFolder(QStringLiteral("/opt/zuv/"));
    EXPECT_EQ(o.TemplateFileName(), QStringLiteral("/opt/zuv/Reports/PocketMod/PocketModTemplate-Letter.rtf"));
    // A template inside the program's template folder is reduced to its bare file name, again
    // ignoring blanks and case. The full path is rebuilt from the current program folder, which is
    // why it comes back as "/opt" and not "/OPT".
    o.SetTemplateFileName(QStringLiteral(" /OPT/zuv/Reports/PocketMod/Mine.rtf "));
    EXPECT_EQ(o.GetTemplateShortFileName(), QStringLiteral("Mine.rtf"));
    EXPECT_EQ(o.TemplateFileName(), QStringLiteral("/opt/zuv/Reports/PocketMod/Mine.rtf"));
    // A path outside that folder cannot be shortened, so both getters return it whole.
    o.SetTemplateFileName(QStringLiteral("/home/me/Other.rtf"));
    EXPECT_EQ(o.GetTemplateShortFileName(), QStringLiteral("/home/me/Other.rtf"));
    EXPECT_EQ(o.TemplateFileName(), QStringLiteral("/home/me/Other.rtf"));
    TEnvironment::Get().SetProgramFolder(savedProgramFolder);
}
