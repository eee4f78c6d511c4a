// zuv-consumer INPUT OUTPUT DATAFILE: converts INPUT into the product's XML document OUTPUT
// through the installed library, as a host program would, then saves what it read as the data
// file DATAFILE and loads that file again.
#include "conversion/Converter.h"
#include "zuv/Version.h"
#ifdef ZUV_CONSUMER_WHOLE
#include "sync/ZUVGoogleCalendarSync.h"
#include "ui/SyncConflictResolveWnd.h"
#endif

#include <QCoreApplication>
#include <cstdio>

static_assert(ZUV_VERSION_MAJOR >= 1 && ZUV_VERSION_MINOR >= 0 && ZUV_VERSION_PATCH >= 0);

namespace {

// What the converter asks of its front end; this host answers without a user.
class THostUI final : public IConverterUI
{
public:
    explicit THostUI(QString aOutput) : FOutput(std::move(aOutput)) {}

    void SetStatusText(const QString &) override {}
    void ShowErrorBox(const QString &aText) override { std::fprintf(stderr, "%s\n", qUtf8Printable(aText)); }
    void ShowInformationBox(const QString &aText) override { std::printf("%s\n", qUtf8Printable(aText)); }
    QString AskSavePath() override { return FOutput; }
    bool AskYesNo(const QString &, bool aDefault) override { return aDefault; }

private:
    QString FOutput;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: zuv-consumer INPUT OUTPUT DATAFILE (zuv %s)\n", ZUV_VERSION);
        return 64;
    }
#ifdef ZUV_CONSUMER_WHOLE
    // The pieces nothing installs by itself; a host links them through the same target.
    InstallSyncConflictResolutionHandler();
    InstallGoogleCalendarSyncClient();
#endif

    // A file in any format the converter reads becomes a product XML document.
    THostUI ui(arguments.at(2));
    TConverter converter(ui);
    if (converter.Convert(arguments.at(1)) != TConversionResult::Saved)
        return 1;

    // The database the converter filled, saved as a data file (no password), and loaded back.
    try {
        converter.DataBase()->SaveToFile(arguments.at(3), QByteArray(), true, true);
        TTavoroDataBase loaded(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
        loaded.LoadFromFile(arguments.at(3), QByteArray(), false, true);
        const TTaskNode *root = loaded.TaskTreeRoot();
        std::printf("reloaded %d top-level tasks, the first \"%s\"\n", root->ChildCount(),
                    root->ChildCount() > 0 ? qUtf8Printable(root->Child(0)->Caption()) : "");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "data file: %s\n", e.what());
        return 1;
    }
    return 0;
}
