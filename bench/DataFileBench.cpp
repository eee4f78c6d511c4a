// The binary data file against the product's XML document for the same 100,000-task database,
// and a view filter run through the database's filter provider over its real task nodes.
#include "conversion/DataBaseXML.h"
#include "database/TavoroDataBase.h"
#include "database/ZuvFilteringProvider.h"
#include "filters/FilterEvaluator.h"
#include "filters/FilterScript.h"
#include "foundation/Environment.h"
#include "FilterStream.h"
#include "foundation/Streams.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>

namespace {

constexpr int KTasks = 100000;

QString &WorkDir()
{
    static QString dir;
    return dir;
}

std::unique_ptr<TTavoroDataBase> NewDataBase()
{
    auto db = std::make_unique<TTavoroDataBase>(WorkDir() + QLatin1Char('/'));
    db->Clear(true);
    return db;
}

// Folders of ten folders of ten tasks with the fields a to-do list fills in.
std::unique_ptr<TTavoroDataBase> BuildDataBase()
{
    auto db = NewDataBase();
    std::mt19937 rng(42);
    QList<qint32> places;
    for (int i = 0; i < 6; ++i)
        places.append(db->PlacesList().AddNewItem(QStringLiteral("Context %1").arg(i))->ID());
    const TDateTime today = Date();
    TTaskNode *root = db->TaskTreeRootNode();
    TTaskNode *top = nullptr;
    TTaskNode *folder = nullptr;
    for (int i = 0; i < KTasks; ++i) {
        TTaskNode *parent = root;
        if (i % 111 == 0) {
            parent = root;
        } else if (i % 111 % 11 == 1) {
            parent = top;
        } else {
            parent = folder;
        }
        TTaskNode *task = parent->AddChild(QStringLiteral("Task %1").arg(i), -1);
        if (parent == root)
            top = task;
        else if (parent == top)
            folder = task;
        if (parent != folder) {
            task->SetIsFolder(true);
            continue;
        }
        task->SetEffort(static_cast<qint32>(rng() % 100));
        task->SetPriority(static_cast<qint32>(50 + rng() % 150));
        if (rng() % 3 != 0) {
            task->SetScheduleType(1);
            task->SetDueDateTime(today - 10 + (rng() % 4000) / 100.0);
        }
        if (rng() % 4 == 0)
            task->SetCompletionDateTimeRaw(today - 1);
        if (rng() % 3 == 0)
            task->Note() = QStringList{QStringLiteral("First line of %1").arg(i), QStringLiteral("Second line")};
        for (unsigned c = rng() % 3; c > 0; --c) {
            const qint32 id = places.at(static_cast<qsizetype>(rng() % 6));
            if (!task->PlacesIDs().contains(id))
                task->PlacesIDs().append(id);
        }
    }
    return db;
}

TTavoroDataBase &Shared()
{
    static std::unique_ptr<TTavoroDataBase> db = BuildDataBase();
    return *db;
}

QString DataFilePath() { return WorkDir() + QStringLiteral("/bench.zuv"); }
QString XMLPath() { return WorkDir() + QStringLiteral("/bench.xml"); }

void SaveXML(TTavoroDataBase &aDataBase, const QString &aFileName)
{
    TXMLDocument document;
    TXMLNode root = document.CreateDocument(KProductXMLRootName);
    root.SetAttribute(QStringLiteral("ver"), KProductXMLVersion);
    TXMLImportExportSettings settings;
    TStreamedTaskTree tasks;
    SaveDataBaseToProductXML(aDataBase, root, settings, nullptr, true, false, false, true, &tasks);
    document.SaveToFile(aFileName, tasks.Element(),
                        [&tasks](TXMLStreamWriter &aWriter, int aDepth) { tasks.Write(aWriter, aDepth); });
}

void LoadXML(TTavoroDataBase &aDataBase, const QString &aFileName)
{
    aDataBase.Clear(true);
    TXMLDocument document;
    document.LoadFromFile(aFileName);
    TXMLImportExportSettings settings;
    settings.ToDoViews = false;
    LoadDataBaseFromProductXML(aDataBase, document.DocumentElement(), nullptr, settings, 0, true, false, nullptr);
}

void BM_DataFileSave(benchmark::State &aState)
{
    TTavoroDataBase &db = Shared();
    for (auto _ : aState)
        db.SaveToFile(DataFilePath(), QByteArray(), true, true);
}
BENCHMARK(BM_DataFileSave)->Unit(benchmark::kMillisecond);

void BM_ProductXMLSave(benchmark::State &aState)
{
    TTavoroDataBase &db = Shared();
    for (auto _ : aState)
        SaveXML(db, XMLPath());
}
BENCHMARK(BM_ProductXMLSave)->Unit(benchmark::kMillisecond);

void BM_DataFileLoad(benchmark::State &aState)
{
    Shared().SaveToFile(DataFilePath(), QByteArray(), true, true);
    auto db = NewDataBase();
    for (auto _ : aState)
        db->LoadFromFile(DataFilePath(), QByteArray(), false, true);
    aState.counters["tasks"] = db->TaskTreeRootNode()->ChildCount() > 0 ? KTasks : 0;
}
BENCHMARK(BM_DataFileLoad)->Unit(benchmark::kMillisecond);

void BM_ProductXMLLoad(benchmark::State &aState)
{
    SaveXML(Shared(), XMLPath());
    auto db = NewDataBase();
    for (auto _ : aState)
        LoadXML(*db, XMLPath());
}
BENCHMARK(BM_ProductXMLLoad)->Unit(benchmark::kMillisecond);

class TCompilerSupport : public IRemObjCompilerSupport
{
public:
    explicit TCompilerSupport(IZUVFieldDefsPtr aFields) : FFields(std::move(aFields)) {}
    IZUVFieldDefsPtr GetInternalFields() override { return FFields; }
    TZUVStringFieldDefs *GetInternalUsedFields() override { return &Used; }
    TZUVStringFieldDefs Used;

private:
    IZUVFieldDefsPtr FFields;
};

// "Due Next 7 days" with the filter panel's effort range.
const char *ViewProgram =
    "begin  FilterResult := (((not(Complete)) AND (not(IsFolder)) AND (DueDateTime<>0) AND "
    "(DateTimeCompareOnBefore(DueDateTime,Today+7)) AND (NOT TagsNotContain(Contexts,#1#0#0#0#3#0#0#0))))  "
    "AND ((Effort>=2) AND (Effort<=80)) end.";

void BM_ViewFilterOverTasks(benchmark::State &aState)
{
    TTavoroDataBase &db = Shared();
    TCompilerSupport support(db.FilteringProvider().FieldDefs());
    const QByteArray code = CompileFilterProgram(ViewProgram, &support);
    QByteArray stream = ProgramOnlyFilterStream(code, FieldDefsToString(support.Used));
    QBuffer in(&stream);
    in.open(QIODevice::ReadOnly);
    const IZUVFilterEvaluatorPtr evaluator =
        CreateFilterEvaluator(&in, GetObjectFields(db.FilteringProvider().FilterObjName()));
    std::vector<TTaskNode *> tasks;
    db.TaskTreeRootNode()->IterateThroughAllChildren([&tasks](TTaskNode *t) { tasks.push_back(t); }, false);
    qint64 matched = 0;
    for (auto _ : aState) {
        for (TTaskNode *t : tasks)
            matched += evaluator->Evaluate(t) ? 1 : 0;
    }
    aState.counters["tasks"] = static_cast<double>(tasks.size());
    aState.counters["matched_share"] =
        static_cast<double>(matched) / (static_cast<double>(aState.iterations()) * static_cast<double>(tasks.size()));
}
BENCHMARK(BM_ViewFilterOverTasks)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Per-user folders in a temporary folder: the database keeps settings there.
    QTemporaryDir temp;
    const QByteArray root = temp.path().toLocal8Bit();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    WorkDir() = temp.path();
    QCoreApplication app(argc, argv);
    TEnvironment::Get().UseSequentialGUIDs(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
