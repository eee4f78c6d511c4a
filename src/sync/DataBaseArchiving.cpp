#include "sync/DataBaseArchiving.h"

#include "database/TavoroDataBase.h"
#include "foundation/Exceptions.h"
#include "sync/CSVExchangeApplier.h"
#include "sync/CSVExchangeWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <string>

namespace {

namespace Texts {
const QString CouldNotArchive = QStringLiteral("Could not archive Ostrivanplanner data file");
const QString NoFileName = QStringLiteral("Archive file name was not specified");
const QString InvalidPath = QStringLiteral("Invalid archive file path.");
const QString NotArchived = QStringLiteral("Task \"%1\" did not reach the archive file.");
} // namespace Texts

const QString KTempFileName = QStringLiteral("ZUVArchive.tmp");

// The skip list lives exactly as long as one archive run.
struct TSkipListScope
{
    TTavoroDataBase &DB;
    explicit TSkipListScope(TTavoroDataBase &aDB) : DB(aDB) { DB.BuildArchiveSkipList(); }
    ~TSkipListScope() { DB.FreeArchiveSkipList(); }
};

// The exchange file goes whether the run succeeds or not; an error of that is ignored.
struct TTempFileScope
{
    QString FileName;
    ~TTempFileScope()
    {
        if (!FileName.isEmpty())
            QFile::remove(FileName);
    }
};

bool SameFile(const QString &aFile1, const QString &aFile2)
{
    if (aFile1.isEmpty() || aFile2.isEmpty())
        return false;
    const QFileInfo f1(aFile1), f2(aFile2);
    return f1.exists() && f2.exists() && f1.canonicalFilePath() == f2.canonicalFilePath();
}

void CheckRootsInTree(TTavoroDataBase &aDataBase, const TZUVArchiveSettings &aSettings)
{
    TTaskNode *treeRoot = aDataBase.TaskTreeRoot();
    for (const TTaskNode *r : aSettings.RootTasksForArchive)
        if (!r || (r != treeRoot && !r->IsDescendantOf(treeRoot)))
            throw TZUVInternalError(
                QStringLiteral("Internal error: a root task for archiving is not in the database."));
}

// Every task that is about to leave the database must be in the archive.
void CheckTasksArchived(const std::vector<TTaskNode *> &aTops, TTavoroDataBase &aArchive)
{
    std::vector<TTaskNode *> stack(aTops.begin(), aTops.end());
    while (!stack.empty()) {
        TTaskNode *n = stack.back();
        stack.pop_back();
        if (!aArchive.FindTaskByGUIDIndexed(n->GUID()))
            throw TZUVExceptionNoOnlineReport(Texts::NotArchived.arg(n->Caption()));
        for (TTaskNode *child : n->Children())
            stack.push_back(child);
    }
}

// Writes the archivable tasks into the archive file aFileName through the exchange file
// aTempFile. Tasks of aToDelete are checked to have arrived before the file is replaced.
void CopyToArchiveFile(TTavoroDataBase &aDataBase, TZUVArchiveSettings &aSettings, const QString &aFileName,
                       const QString &aTempFile, const QByteArray &aPassword,
                       const std::vector<TTaskNode *> &aToDelete)
{
    TCSVArchiveSelection selection;
    selection.Settings = &aSettings;
    selection.CanArchiveTaskBranch = [&](TTaskNode *aTask) { return aDataBase.CanArchiveTaskBranch(aTask, aSettings); };
    selection.IsTaskArchivable = [&](TTaskNode *aTask) { return aDataBase.IsTaskArchivable(aTask, aSettings); };
    CreateCSVFile(aDataBase, aTempFile, 0, QString(), nullptr, QString(), &selection, nullptr, -1);

    auto archive = std::make_unique<TTavoroDataBase>(aDataBase.RegistrationFilePath());
    archive->OnAskPassword = aDataBase.OnAskPassword;
    if (QFileInfo::exists(aFileName)) {
        try {
            archive->LoadFromFile(aFileName, aPassword, false, false);
        } catch (const ExInvalidPassword &) {
            if (aPassword.isEmpty())
                throw;
            // The archive has a password of its own: the question asks for it.
            archive->Clear(true);
            archive->LoadFromFile(aFileName, QByteArray(), false, false);
        }
    } else {
        // Tasks of a protected data file stay protected in a new archive.
        archive->SetPasswordForSave(aPassword);
    }

    const std::u16string qzFile = aFileName.toStdU16String();
    const std::u16string csvFile = aTempFile.toStdU16String();
    TApplyModificationsParams params;
    params.QZFileName = qzFile.c_str();
    params.CsvFileName = csvFile.c_str();
    params.SyncDirection = sdDeviceToDesktop;
    params.ConflictResolution = crDeviceWins;
    params.LogFileName = nullptr;
    params.LogEnabled = 0;
    params.MinTimeStamp = 0;
    params.IsUTF8 = 1;
    ApplyCSVExchangeFile(*archive, &params, false, nullptr, false, nullptr, QString());

    CheckTasksArchived(aToDelete, *archive);
    archive->SaveToFile(aFileName, archive->PasswordForSave(), false, false, TTavoroDataBase::KDataFileVersion);
}

} // namespace

void ArchiveZUVDatabase(TTavoroDataBase &aDataBase, TZUVArchiveSettings &aZUVArchiveSettings)
{
    TZUVArchiveSettings &settings = aZUVArchiveSettings;
    const QByteArray password = aDataBase.PasswordForSave();
    try {
        if (settings.RootTasksForArchive.isEmpty())
            settings.RootTasksForArchive.append(aDataBase.TaskTreeRoot());
        CheckRootsInTree(aDataBase, settings);
        const TSkipListScope skipList(aDataBase);

        // Chosen before anything is written, by the same rules the exchange file follows, so
        // that exactly what the archive received can go.
        std::vector<TTaskNode *> toDelete;
        if (settings.DeletePermanantly || settings.DeleteAfterCopyToArchive)
            toDelete = aDataBase.TasksToPruneAfterArchive(settings);

        if (!settings.DeletePermanantly) {
            const QString fileName = settings.ArchiveFileName;
            if (fileName.isEmpty())
                throw TZUVExceptionNoOnlineReport(Texts::NoFileName);
            const QFileInfo info(fileName);
            const QString folder = info.absolutePath();
            if (!QDir().mkpath(folder))
                throw TZUVExceptionNoOnlineReport(Texts::InvalidPath);
            const QString tempFile = QDir(folder).filePath(KTempFileName);
            // Archiving into the working file, or into the exchange file itself, would lose the tasks.
            if (SameFile(fileName, aDataBase.DBLoadedFromFile()) || info.absoluteFilePath() == tempFile)
                throw TZUVExceptionNoOnlineReport(Texts::InvalidPath);
            const TTempFileScope temp{tempFile};
            CopyToArchiveFile(aDataBase, settings, fileName, tempFile, password, toDelete);
        }

        if (!toDelete.empty()) {
            // Settings objects other than the database's own must not keep freed roots either.
            const QSet<TTaskNode *> tops(toDelete.begin(), toDelete.end());
            settings.RootTasksForArchive.removeIf([&](TTaskNode *r) {
                for (TTaskNode *n = r; n; n = n->Parent())
                    if (tops.contains(n))
                        return true;
                return false;
            });
        }
        if (settings.DeletePermanantly || settings.DeleteAfterCopyToArchive)
            aDataBase.DeleteArchivedTasks(toDelete);
    } catch (const Exception &e) {
        throw TZUVExceptionNoOnlineReport(Texts::CouldNotArchive + QStringLiteral(": ") + e.Message());
    }
}
