// The binary data file against the product's XML document for the same 100,000-task database,
// and a view filter run through the database's filter provider over its real task nodes.
#include "conversion/DataBaseXML.h"
#include "database/TavoroDataBase.h"
#include "database/ZuvFilteringProvider.h"
#include "filters/FilterEvaluator.h"
#include "filters/FilterScript.h"
#include "foundation/Environment.h"
#include "BenchDataBase.h"
#include "FilterStream.h"
#include "foundation/Streams.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Makes 901 top folders: 900 full ones use 99,900 indices and the last gets the remaining 100.
constexpr int KTasks = 100000;

// Set by main before the benchmarks run; Shared() reads it when it first builds its database.
QString &WorkDir()
{
    static QString dir;
    return dir;
}

std::unique_ptr<TTavoroDataBase> NewDataBase() { return NewBenchDataBase(WorkDir()); }

// Built on the first call and then shared, so benchmarks call it before their timed loops to keep
// the build out of the figures. Being created after main's temporary directory, it is destroyed
// before that directory.
TTavoroDataBase &Shared()
{
    static std::unique_ptr<TTavoroDataBase> db = BuildBenchDataBase(WorkDir(), KTasks);
    return *db;
}

QString DataFilePath() { return WorkDir() + QStringLiteral("/bench.zuv"); }
QString XMLPath() { return WorkDir() + QStringLiteral("/bench.xml"); }

// The tasks do not go through the document's own nodes: the export hands them to the streamed
// tree, and SaveToFile calls back to write them when it reaches that element. So the streamed tree
// and the database have to live until SaveToFile returns.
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
    // The benchmark loads into one database over and over, so it is emptied first; the clearing is
    // part of the measured time.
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
    // Writes its own input, so the benchmark also works when a filter on the command line leaves
    // the save benchmark out.
    Shared().SaveToFile(DataFilePath(), QByteArray(), true, true);
    auto db = NewDataBase();
    for (auto _ : aState)
        db->LoadFromFile(DataFilePath(), QByteArray(), false, true);
    // Not a count of what was loaded: it is the constant if the root has at least one child after
    // the last load, and 0 if the load left the tree empty.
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

// Gives the filter compiler the provider's field definitions and a place to note the fields a
// program uses.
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
    // Has to follow the compilation, which fills support.Used. The buffer below keeps a pointer to
    // this array, so the array must outlive it.
    QByteArray stream = ProgramOnlyFilterStream(code, FieldDefsToString(support.Used));
    QBuffer in(&stream);
    in.open(QIODevice::ReadOnly);
    const IZUVFilterEvaluatorPtr evaluator =
        CreateFilterEvaluator(&in, GetObjectFields(db.FilteringProvider().FilterObjName()));
    std::vector<TTaskNode *> tasks;
    // The tree is flattened before timing, so the loop measures evaluation and not the walk. The
    // pointers stay good because nothing changes the database meanwhile.
    db.TaskTreeRootNode()->IterateThroughAllChildren([&tasks](TTaskNode *t) { tasks.push_back(t); }, false);
    qint64 matched = 0;
    for (auto _ : aState) {
        for (TTaskNode *t : tasks)
            matched += evaluator->Evaluate(t) ? 1 : 0;
    }
    aState.counters["tasks"] = static_cast<double>(tasks.size());
    // Matches are summed over all iterations, so they are divided by iterations times tasks:
    // 60,000 matches in 3 passes over 100,000 tasks give 0.2. A changed share means that the
    // filter or the data changed, and the times no longer compare.
    aState.counters["matched_share"] =
        static_cast<double>(matched) / (static_cast<double>(aState.iterations()) * static_cast<double>(tasks.size()));
}
BENCHMARK(BM_ViewFilterOverTasks)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Static, so that it goes after the singletons that save their logs at exit.
    static QTemporaryDir temp;
    UseUserFoldersIn(temp.path());
    // Has to be set before RunSpecifiedBenchmarks, since the database and both file paths are made
    // from it.
    WorkDir() = temp.path();
    QCoreApplication app(argc, argv);
    TEnvironment::Get().UseSequentialGUIDs(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
