/*
 * Keeps the backup settings in the registry and makes the backup copies of a data file. Backup
 * takes all its copies from a single descriptor, the caller's or one it opens by name. It first
 * shifts and renews the numbered copies, then adds the dated ones. The first failure ends the run
 * and leaves the remaining copies unmade.
 */
#include "dbsettings/SaveBakOptions.h"

#include "foundation/DateTimeUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/RegistryMngr.h"
#include "foundation/SafeSave.h"
#include "foundation/Services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

QString BackupOptionsRegistryKey()
{
    return RegKeySettings + QStringLiteral("\\Backup");
}

void TSaveBackupOptions::Clear()
{
    // The constructor runs this after the in-class initialisers, so these values are the ones a
    // new object ends up with.
    RunAdvancedBackup = false;
    BackupFolder.clear();
    EverySaveHowManyBackups = 5;
    DoDailyBackups = false;
    BackupFolderDaily.clear();
    DoWeeklyBackups = true;
    BackupFolderWeekly.clear();
    DoMonthlyBackups = true;
    BackupFolderMonthly.clear();
    ShowReminderAboutSetup = true;
}

bool TSaveBackupOptions::PerformKeepLastNBackups() const
{
    // Backup tests the same three conditions itself, in two steps, so a change here is needed
    // there too.
    return RunAdvancedBackup && !BackupFolder.isEmpty() && EverySaveHowManyBackups > 0;
}

void TSaveBackupOptions::SaveToRegistry(const QString &aRegistryPath) const
{
    TRegistryManager reg(aRegistryPath);
    // The value names must match those in LoadFromRegistry, or the field is not restored.
    reg.Write(QStringLiteral("RunAdvancedBackup"), RunAdvancedBackup);
    reg.Write(QStringLiteral("BackupFolder"), BackupFolder);
    reg.Write(QStringLiteral("EverySaveHowManyBackups"), EverySaveHowManyBackups);
    reg.Write(QStringLiteral("DoDailyBackups"), DoDailyBackups);
    reg.Write(QStringLiteral("BackupFolderDaily"), BackupFolderDaily);
    reg.Write(QStringLiteral("DoWeeklyBackups"), DoWeeklyBackups);
    reg.Write(QStringLiteral("BackupFolderWeekly"), BackupFolderWeekly);
    reg.Write(QStringLiteral("DoMonthlyBackups"), DoMonthlyBackups);
    reg.Write(QStringLiteral("BackupFolderMonthly"), BackupFolderMonthly);
    reg.Write(QStringLiteral("ShowReminderAboutSetup"), ShowReminderAboutSetup);
}

void TSaveBackupOptions::LoadFromRegistry(const QString &aRegistryPath)
{
    const TRegistryManager reg(aRegistryPath, QString(), true);
    // Without the key all fields stay as they were, which for a new object means the defaults from
    // Clear.
    if (!reg.OpenKeyResult())
        return;
    reg.Read(QStringLiteral("RunAdvancedBackup"), RunAdvancedBackup);
    reg.Read(QStringLiteral("BackupFolder"), BackupFolder);
    reg.Read(QStringLiteral("EverySaveHowManyBackups"), EverySaveHowManyBackups);
    reg.Read(QStringLiteral("DoDailyBackups"), DoDailyBackups);
    reg.Read(QStringLiteral("BackupFolderDaily"), BackupFolderDaily);
    reg.Read(QStringLiteral("DoWeeklyBackups"), DoWeeklyBackups);
    reg.Read(QStringLiteral("BackupFolderWeekly"), BackupFolderWeekly);
    reg.Read(QStringLiteral("DoMonthlyBackups"), DoMonthlyBackups);
    reg.Read(QStringLiteral("BackupFolderMonthly"), BackupFolderMonthly);
    reg.Read(QStringLiteral("ShowReminderAboutSetup"), ShowReminderAboutSetup);
}

void TSaveBackupOptions::Backup(const QString &aFullFileName, int aSource)
{
    if (!RunAdvancedBackup || BackupFolder.isEmpty())
        return;
    // Set only when the file is opened here; a descriptor passed in is left open for the caller.
    int opened = -1;
    try {
        if (aSource < 0) {
            // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_CLOEXEC
            // keeps the descriptor out of programs started by exec.
            opened = ::open(QFile::encodeName(aFullFileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (opened < 0)
                throw EFileError(QStringLiteral("Cannot copy file \"%1\". %2")
                                     .arg(aFullFileName, QString::fromLocal8Bit(std::strerror(errno))));
            aSource = opened;
        }
        const QString name = QFileInfo(aFullFileName).fileName();
        const TDateParts today = DecodeDate(Date());
        // An empty daily, weekly or monthly folder falls back to BackupFolder. A failed mkpath is
        // not noticed here but when the copy into the folder fails.
        const auto folder = [this](const QString &aFolder) {
            const QString path = IncludeTrailingBackslash(aFolder.isEmpty() ? BackupFolder : aFolder);
            QDir().mkpath(path);
            return path;
        };
        const auto two = [](int aValue) { return QStringLiteral("%1").arg(aValue, 2, 10, QLatin1Char('0')); };
        // The ".bak"'s own copy: whatever stands at the name is neither followed nor written into.
        const auto copy = [&](const QString &aTarget) {
            QString reason;
            if (!CopyFileSafely(aSource, aTarget, reason))
                throw EFileError(QStringLiteral("Cannot copy file \"%1\" to \"%2\". %3").arg(aFullFileName, aTarget, reason));
        };
        // A link there, dangling or not, is a copy of its own: it is not followed to make one.
        const auto copyIfMissing = [&](const QString &aTarget) {
            // exists() follows links and is false for a dangling one, hence the second test.
            const QFileInfo existing(aTarget);
            if (!existing.exists() && !existing.isSymLink())
                copy(aTarget);
        };
        const QString year = QStringLiteral("%1").arg(today.Year, 4, 10, QLatin1Char('0'));

        if (EverySaveHowManyBackups > 0) {
            const QString dir = folder(BackupFolder);
            const auto copyName = [&](int i) { return dir + name + QStringLiteral("-(") + two(i) + QStringLiteral(").bak"); };
            // Goes from the highest number down so that each target is free, as QFile::rename does
            // not overwrite. With a count of 3, (03) is removed, (02) becomes (03) and (01)
            // becomes (02), leaving (01) for the new copy. A rename that fails because a number is
            // missing is ignored.
            for (int i = EverySaveHowManyBackups - 1; i >= 1; --i) {
                if (i == EverySaveHowManyBackups - 1)
                    QFile::remove(copyName(i + 1));
                QFile::rename(copyName(i), copyName(i + 1));
            }
            try {
                // With a count of 1 the loop does not run, so the old copy is still here.
                QFile::remove(copyName(1));
                copy(copyName(1));
            } catch (const Exception &) {
                throw EFileError(QStringLiteral("Could not copy file: ") + aFullFileName);
            }
        }
        // Later backups on the same day find this name taken, so the day's first copy stays. Month
        // 3 and day 7 end it in "-03-07.bak".
        if (DoDailyBackups)
            copyIfMissing(folder(BackupFolderDaily) + name + QLatin1Char('-') + year + QLatin1Char('-')
                          + two(today.Month) + QLatin1Char('-') + two(today.Day) + QStringLiteral(".bak"));
        if (DoWeeklyBackups)
            copyIfMissing(folder(BackupFolderWeekly) + name + QLatin1Char('-') + year + QStringLiteral("-(")
                          + two(WeekOfTheYear(Date())) + QStringLiteral(" week).bak"));
        if (DoMonthlyBackups)
            copyIfMissing(folder(BackupFolderMonthly) + name + QLatin1Char('-') + year + QStringLiteral("-(")
                          + two(today.Month) + QStringLiteral(" month).bak"));
    } catch (...) {
        if (opened >= 0)
            ::close(opened);
        // Changes the field only; the registry value stays until SaveToRegistry runs.
        RunAdvancedBackup = false;
        throw;
    }
    if (opened >= 0)
        ::close(opened);
}
