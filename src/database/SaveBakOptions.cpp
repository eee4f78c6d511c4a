/*
 * Keeps the backup settings and moves them to and from a registry key. Clear gives the built-in
 * defaults, SaveToRegistry writes each setting under its member's name, and LoadFromRegistry reads
 * the same names back over the current values. Call Clear before loading where old values must not
 * show through.
 */
#include "database/SaveBakOptions.h"

#include "foundation/RegistryMngr.h"

QString BackupOptionsRegistryKey()
{
    return RegKeySettings + QStringLiteral("\\Backup");
}

void TSaveBackupOptions::Clear()
{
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

// All three conditions count: with the defaults RunAdvancedBackup is false and the folder is
// empty, so the answer is no even though the count is 5.
bool TSaveBackupOptions::PerformKeepLastNBackups() const
{
    return RunAdvancedBackup && !BackupFolder.isEmpty() && EverySaveHowManyBackups > 0;
}

void TSaveBackupOptions::SaveToRegistry(const QString &aRegistryPath) const
{
    TRegistryManager reg(aRegistryPath);
    // The value names are the stored format: a name changed here has to change in LoadFromRegistry
    // too, or the saved setting is no longer found.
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
    // If the key cannot be opened, the members keep what they had.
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
