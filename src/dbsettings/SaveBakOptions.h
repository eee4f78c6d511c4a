#pragma once

#include <QString>

// The registry key of the backup options (under the current user).
QString BackupOptionsRegistryKey();

// How saving a data file keeps backup copies: rotating copies and dated (daily, weekly,
// monthly) copies in backup folders. Kept in the registry, not in the data file.
class TSaveBackupOptions
{
public:
    TSaveBackupOptions() { Clear(); }
    void Clear();

    // Rotating copies are due: advanced backups on, a folder set and a positive count.
    bool PerformKeepLastNBackups() const;

    // Copies an existing data file into the backup folders: the rotating copies
    // "<name>-(01).bak" ... and the daily, weekly and monthly copies that are still missing.
    // Only with RunAdvancedBackup and a BackupFolder. A failure switches RunAdvancedBackup off
    // (until the options are set again) and is raised again. The copies are made from aSource,
    // the file as a save opened it, when given (else from the name), and never follow or write
    // into what stands at a copy's name.
    void Backup(const QString &aFullFileName, int aSource = -1);

    // Writes all ten values, creating the key.
    void SaveToRegistry(const QString &aRegistryPath) const;
    // Reads the values that exist; a missing or unreadable value keeps its field.
    void LoadFromRegistry(const QString &aRegistryPath);

    bool RunAdvancedBackup = false;
    QString BackupFolder;
    qint32 EverySaveHowManyBackups = 5;
    bool DoDailyBackups = false;
    QString BackupFolderDaily;
    bool DoWeeklyBackups = true;
    QString BackupFolderWeekly;
    bool DoMonthlyBackups = true;
    QString BackupFolderMonthly;
    bool ShowReminderAboutSetup = true; // for the host's setup reminder
};
