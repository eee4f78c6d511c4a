// Converts INPUT into OUTPUT through the installed library, as a host program would.
#include "conversion/Converter.h"
#include "sync/ZUVGoogleCalendarSync.h"
#include "ui/SyncConflictResolveWnd.h"

#include <QCoreApplication>
#include <cstdio>
#include <utility>

namespace {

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
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: zuv-consumer INPUT OUTPUT\n");
        return 64;
    }
    // The pieces nothing installs by itself; a host links them through the same target.
    InstallSyncConflictResolutionHandler();
    InstallGoogleCalendarSyncClient();

    THostUI ui(arguments.at(2));
    TConverter converter(ui);
    return converter.Convert(arguments.at(1)) == TConversionResult::Saved ? 0 : 1;
}
