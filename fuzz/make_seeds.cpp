// Writes the seed corpora: `fuzz_make_seeds OUTDIR` fills OUTDIR/<target>/ from the test
// fixtures and from a database with something in every part (default views with their
// filters, auto-format rules, recurring tasks, reminders, notes).

#include "DataFileCheck.h"
#include "FilterCheck.h"
#include "FuzzSupport.h"
#include "ProductXMLCheck.h"

#include "conversion/Converter.h"
#include "dbsettings/AutoFormatMng.h"
#include "dbsettings/ToDoViewsManager.h"
#include "foundation/LogManager.h"
#include "sync/CSVExchangeWriter.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <cstdio>

namespace {

// The output root, set once by main before the first seed is written. While it is empty, the paths
// built from it would start at the root of the file system.
QString GOut;

// Writes one corpus file, named by target and then by seed. A name used again under the same
// target overwrites the earlier file. A failed open or a short write is reported on stderr only,
// so the other seeds are still written.
void Seed(const char *aTarget, const QString &aName, const QByteArray &aBytes)
{
    // A source that yields no bytes leaves no file behind, so callers need not test for that
    // themselves.
    if (aBytes.isEmpty())
        return;
    const QString dir = GOut + QLatin1Char('/') + QLatin1String(aTarget);
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + aName);
    if (!f.open(QIODevice::WriteOnly) || f.write(aBytes) != aBytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
}

// The path is relative to the test data directory, a macro that must be a string literal because
// it is joined to the slash at compile time.
QByteArray Fixture(const char *aPath)
{
    return zuvfuzz::ReadWholeFile(QStringLiteral(ZUV_TEST_DATA_DIR "/") + QLatin1String(aPath));
}

// Saves the database into memory in the data file format. The returned array shares or copies the
// buffer's bytes, so it outlives the buffer.
QByteArray Body(TTavoroDataBase &aDataBase, const QByteArray &aPassword)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    aDataBase.SaveToStream(buffer, aPassword, TTavoroDataBase::KDataFileVersion);
    return buffer.data();
}

// Places and the flag are made before the task that uses them, because the task refers to them by
// ID.
void Populate(TTavoroDataBase &db)
{
    db.ToDoViewManager().CreateDefaultToDoViews(nullptr, 16, tdvtRegular, QString(), false, false);
    db.RestoreDefaultAutoformatIconsAndRules(nullptr, nullptr);
    TTaskPlace *home = db.PlacesList().AddNewItem(QStringLiteral("Home"));
    TTaskPlace *office = db.PlacesList().AddNewItem(QStringLiteral("Office"));
    // Home includes Office, so the seeds hold a link between two places and not just a flat list.
    home->AddIncludedItem(office);
    TTaskFlag *red = db.FlagsList().AddNewItem(QStringLiteral("Red"));
    TTaskNode *project = db.TaskTreeRoot()->AddChild(QStringLiteral("Project"), -1);
    project->SetIsProject(true);
    // The comma and the quotes are characters that CSV has to enclose and double, which matters
    // for the exchange seed written from this database.
    TTaskNode *call = project->AddChild(QStringLiteral("Call, \"Bob\""), -1);
    call->SetScheduleType(2);
    // Instance 2 with the Monday mask means the second Monday of a month. The due date below fits
    // it: in March 2024 the Mondays are the 4th and the 11th.
    call->RecurrencePattern().SetRecurrenceType(olRecursMonthNth);
    call->RecurrencePattern().SetPatternInstance(2);
    call->RecurrencePattern().SetDayOfWeekMask(dowMonday);
    call->SetDueDateTime(EncodeDateTime(2024, 3, 11, 9, 0, 0, 0));
    call->ReminderItem().SetNewReminderDateTime(EncodeDateTime(2024, 3, 11, 8, 30, 0, 0), true);
    call->PlacesIDs().append(home->ID());
    call->SetFlag(red->ID());
    call->Note() << QStringLiteral("first line") << QStringLiteral("second line");
    TTaskNode *done = db.TaskTreeRoot()->AddChild(QStringLiteral("Done item"), -1);
    done->SetCompletionDateTime(EncodeDateTime(2024, 3, 1, 12, 0, 0, 0));
}

// Every stored filter of the database's views and auto-format rules.
void FilterSeeds(TTavoroDataBase &db)
{
    // Counts across views and rules alike, so that no two filters share a name. The first filter
    // is filter001, and skipped ones use up no number.
    int n = 0;
    // Writes one filter under the same name to up to three targets, so that its forms can be
    // matched by name. Missing managers and empty visual filters are passed over.
    auto one = [&](const IZUVFilterManagerPtr &aManager) {
        if (!aManager || aManager->IsVisualFilterEmpty())
            return;
        const QString name = QStringLiteral("filter%1").arg(++n, 3, 10, QLatin1Char('0'));
        Seed("filter_stream", name, zuvfuzz::FilterStreamOf(*aManager));
        Seed("filter_rules_xml", name + QStringLiteral(".xml"), zuvfuzz::RuleXMLOf(*aManager));
        // The cast gives null for other kinds of manager, which then add no bytecode seed.
        if (auto *m = dynamic_cast<TRemObjFilterManager *>(aManager.get()))
            Seed("script_bytecode", name, m->ExecData());
    };
    // A std::function, because a lambda held in an auto variable cannot call itself by name. Each
    // view gives its own three filters before its child views are walked.
    std::function<void(TToDoView &)> walk = [&](TToDoView &aView) {
        one(aView.FilterManager());
        one(aView.ParentFilterManager());
        one(aView.ChildFilterManager());
        for (int i = 0; i < aView.ChildViews().Count(); ++i)
            walk(*aView.ChildViews()[i]);
    };
    // The walk starts at the root view, whose own filters are taken too.
    walk(*db.ToDoViewManager().RootView());
    const TAutoFormatItems &rules = db.AutoFormatManager().AutoFormatItems();
    for (int i = 0; i < rules.Count(); ++i)
        one(rules.Items(i)->Condition());
}

// Saves the same database twice, once without a password and once with the fuzz password, for the
// two data file targets.
void DataFileSeeds(const QString &aName, TTavoroDataBase &db)
{
    Seed("datafile", aName, Body(db, QByteArray()));
    Seed("datafile_zip", aName, Body(db, zuvfuzz::kFuzzPassword));
}

// Names each seed by the first 16 hex digits of the SHA-1 of its text. The same text thus gets the
// same file, and a second run overwrites the seeds instead of adding to them.
void Lines(const char *aTarget, const QStringList &aLines)
{
    for (const QString &line : aLines)
        Seed(aTarget,
             QString::fromLatin1(QCryptographicHash::hash(line.toUtf8(), QCryptographicHash::Sha1).toHex().left(16)),
             line.toUtf8());
}

} // namespace

// Returns 2 for a wrong argument count and 0 otherwise, even when single seeds could not be
// written. Fixture seeds come first, then those made from the populated database, then the plain
// text lines.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds OUTDIR\n");
        return 2;
    }
    zuvfuzz::Initialise();
    GOut = QString::fromLocal8Bit(argv[1]);

    Seed("ticktick_csv", QStringLiteral("ticktick_backup.csv"), Fixture("csv/ticktick_backup.csv"));
    Seed("todoist_csv", QStringLiteral("todoist_export.csv"), Fixture("csv/todoist_export.csv"));
    Seed("toodledo_xml", QStringLiteral("export.xml"), Fixture("toodledo/export.xml"));
    Seed("lifebalance_xml", QStringLiteral("exchange.lbe"), Fixture("lifebalance/exchange.lbe"));
    Seed("mindmanager_xml", QStringLiteral("map.xml"), Fixture("mindmanager/map.xml"));
    Seed("opml_xml", QStringLiteral("outline.opml"), Fixture("opml/outline.opml"));
    // Each document is a seed itself and also the source of two data file seeds. The XML is
    // written before it is read, so a document that throws still leaves its own seed.
    for (const char *f : {"productxml/version-1.0.xml", "productxml/customformat.xml", "productxml/pconfig.xml"}) {
        const QByteArray xml = Fixture(f);
        const QString name = QFileInfo(QString::fromLatin1(f)).fileName();
        Seed("product_xml", name, xml);
        // A new database for each document keeps the content of one out of the data files of the
        // next.
        std::unique_ptr<TTavoroDataBase> db = zuvfuzz::NewDataBase();
        try {
            zuvfuzz::ReadProductXML(*db, xml, true);
            DataFileSeeds(name + QStringLiteral(".body"), *db);
        } catch (const Exception &e) {
            std::fprintf(stderr, "%s: %s\n", f, e.what());
        }
    }
    for (const char *f : {"csvexchange/small_database.csv", "csvexchange/orphans_and_rings.csv"})
        Seed("csv_exchange", QFileInfo(QString::fromLatin1(f)).fileName(), Fixture(f));

    zuvfuzz::ResetEnvironment();
    std::unique_ptr<TTavoroDataBase> db = zuvfuzz::NewDataBase();
    db->StartModificationStampUpdating();
    Populate(*db);
    Seed("product_xml", QStringLiteral("populated.xml"), zuvfuzz::ProductXMLOf(*db, true));
    DataFileSeeds(QStringLiteral("populated.body"), *db);
    FilterSeeds(*db);
    {
        // CreateCSVFile writes to a named file, so the seed goes through a scratch file and is
        // read back from there.
        const QString file = zuvfuzz::ScratchPath(QStringLiteral("exchange.csv"));
        TLogManager log;
        CreateCSVFile(*db, file, 0, QString(), nullptr, QString(), nullptr, &log, 0);
        Seed("csv_exchange", QStringLiteral("populated.csv"), zuvfuzz::ReadWholeFile(file));
    }

    Lines("rrule", {QStringLiteral("FREQ=DAILY;INTERVAL=3"), QStringLiteral("FREQ=WEEKLY;BYDAY=MO,FR"),
                    QStringLiteral("FREQ=MONTHLY;UNTIL=20240630;BYDAY=-1FR"),
                    QStringLiteral("FREQ=MONTHLY;BYDAY=2MO,WE"), QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=15;COUNT=10"),
                    QStringLiteral("FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=4"),
                    QStringLiteral("FREQ=YEARLY;BYMONTH=11;BYDAY=4TH"),
                    QStringLiteral("FREQ=WEEKLY;UNTIL=20241231T235959Z;INTERVAL=3;BYDAY=MO,FR"),
                    QStringLiteral("FREQ=HOURLY;INTERVAL=2"), QStringLiteral("RRULE:FREQ=DAILY;COUNT=5")});
    Lines("recur_phrase",
          {QStringLiteral("every day"), QStringLiteral("every 2 weeks"), QStringLiteral("every other month"),
           QStringLiteral("last friday of each month"), QStringLiteral("every mon, wed and fri"),
           QStringLiteral("every weekday"), QStringLiteral("every 3rd tuesday"), QStringLiteral("daily"),
           QStringLiteral("weekly"), QStringLiteral("every year on march 4"), QStringLiteral("every 15th"),
           QStringLiteral("every 4 hours"), QStringLiteral("biweekly"), QStringLiteral("every 2nd monday of the month")});
    // Includes the ends of the signed 32-bit range, 2147483647 and -2147483648, and dates in the
    // years 1 and 9999.
    Lines("invariant_text",
          {QStringLiteral("2024-03-04T09:05:07"), QStringLiteral("2024-03-04 09:05"), QStringLiteral("2024-03-04"),
           QStringLiteral("20240304T090507Z"), QStringLiteral("20240304"), QStringLiteral("-12.5e3"),
           QStringLiteral("0.000000001"), QStringLiteral("1 234,5"), QStringLiteral("2147483647"),
           QStringLiteral("-2147483648"), QStringLiteral("True"), QStringLiteral("2h 30m"),
           QStringLiteral("1 week, 2 days"), QStringLiteral("1.5"), QStringLiteral("45"), QStringLiteral("3d 4h 5m 6s"),
           QStringLiteral("dddd, d mmmm yyyy hh:nn:ss.zzz am/pm"), QStringLiteral("9999-12-31T23:59:59"),
           QStringLiteral("0001-01-01")});
    return 0;
}
