// SHA-256 sums of data files saved from fixed databases, for checking that a change to the
// writer keeps every byte. Run it before and after and compare the output.
//
// A protected section's archive differs on every save (its encryption header is random, its
// time the system's), so for a file with a password the "canonical" sum replaces each archive
// by its entry's sizes, CRC and method and its decrypted packed bytes; for a file without one
// the canonical sum is the sum of the file.
#include "BenchDataBase.h"
#include "database/TavoroDataBase.h"
#include "foundation/Environment.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdio>
#include <memory>
#include <random>
#include <zip.h>
#include <zlib.h>

namespace {

constexpr TDateTime KToday = 46000.5;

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

// Folders of ten folders of ten tasks with the fields a to-do list fills in, some rarer
// records (recurrences, reminders, colour coding) among them.
std::unique_ptr<TTavoroDataBase> BuildDataBase(int aTasks)
{
    auto db = NewDataBase();
    std::mt19937 rng(42);
    QList<qint32> places;
    for (int i = 0; i < 6; ++i)
        places.append(db->PlacesList().AddNewItem(QStringLiteral("Context %1").arg(i))->ID());
    TTaskNode *root = db->TaskTreeRootNode();
    TTaskNode *top = nullptr;
    TTaskNode *folder = nullptr;
    for (int i = 0; i < aTasks; ++i) {
        TTaskNode *parent = i % 111 == 0 ? root : (i % 111 % 11 == 1 ? top : folder);
        TTaskNode *task = parent->AddChild(QStringLiteral("Task %1 ÄЖ").arg(i), -1);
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
        const unsigned kind = rng() % 50;
        if (kind == 0) {
            task->SetScheduleType(2);
            task->RecurrencePattern().SetRecurrenceType(olRecursWeekly);
            task->RecurrencePattern().SetInterval(2);
        } else if (rng() % 3 != 0) {
            task->SetScheduleType(1);
            task->SetDueDateTime(KToday - 10 + (rng() % 4000) / 100.0);
        }
        if (kind == 1)
            task->ReminderItem().SetNewReminderDateTime(KToday + 1, true);
        if (kind == 2)
            task->SetUseCustomColorCoding(true);
        if (rng() % 4 == 0)
            task->SetCompletionDateTimeRaw(KToday - 1);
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

QByteArray Save(TTavoroDataBase &aDB, const QByteArray &aPassword, qint32 aVersion)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    aDB.SaveToStream(buffer, aPassword, aVersion);
    return buffer.data();
}

// An archive's stable part: entry sizes, CRC, method and its packed bytes decrypted (checked
// by inflating them).
QByteArray StablePart(const QByteArray &aArchive, const QByteArray &aPassword)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(aArchive.constData(), zip_uint64_t(aArchive.size()), 0, &error);
    zip_t *archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr)
        qFatal("not an archive");
    zip_stat_t stat;
    zip_stat_index(archive, 0, 0, &stat);
    QByteArray out = QStringLiteral("size=%1 packed=%2 crc=%3 method=%4 encryption=%5\n")
                         .arg(stat.size)
                         .arg(stat.comp_size)
                         .arg(stat.crc, 8, 16, QLatin1Char('0'))
                         .arg(stat.comp_method)
                         .arg(stat.encryption_method)
                         .toLatin1();
    zip_file_t *file = zip_fopen_index_encrypted(archive, 0, ZIP_FL_COMPRESSED, aPassword.constData());
    if (file == nullptr)
        qFatal("cannot open the entry");
    QByteArray packed(qsizetype(stat.comp_size), '\0');
    zip_int64_t done = 0;
    while (done < zip_int64_t(stat.comp_size)) {
        const zip_int64_t n = zip_fread(file, packed.data() + done, stat.comp_size - zip_uint64_t(done));
        if (n <= 0)
            break;
        done += n;
    }
    packed.resize(qsizetype(done));
    zip_fclose(file);
    zip_discard(archive);
    if (stat.comp_method == ZIP_CM_DEFLATE) {
        QByteArray plain(qsizetype(stat.size) + 1, '\0');
        z_stream z{};
        inflateInit2(&z, -MAX_WBITS);
        z.next_in = reinterpret_cast<Bytef *>(packed.data());
        z.avail_in = uInt(packed.size());
        z.next_out = reinterpret_cast<Bytef *>(plain.data());
        z.avail_out = uInt(plain.size());
        const int result = inflate(&z, Z_FINISH);
        if (result != Z_STREAM_END || z.total_out != stat.size
            || crc32_z(0, reinterpret_cast<const Bytef *>(plain.constData()), stat.size) != stat.crc)
            qFatal("the decrypted entry does not inflate to its content");
        inflateEnd(&z);
    }
    return out + packed;
}

// The file with each archive (an Int32 size, then "PK\3\4" ... "PK\5\6" and 18 bytes) replaced
// by its stable part.
QByteArray Canonical(const QByteArray &aFile, const QByteArray &aPassword)
{
    if (aPassword.isEmpty())
        return aFile;
    QByteArray out;
    qsizetype copied = 0;
    for (qsizetype p = aFile.indexOf("PK\3\4"); p >= 4; p = aFile.indexOf("PK\3\4", p + 1)) {
        const qint32 size = qFromLittleEndian<qint32>(aFile.constData() + p - 4);
        if (size < 22 || p + size > aFile.size() || aFile.mid(p + size - 22, 4) != "PK\5\6")
            continue;
        out += aFile.mid(copied, p - copied);
        out += StablePart(aFile.mid(p, size), aPassword);
        copied = p + size;
        p = copied - 1;
    }
    return out + aFile.mid(copied);
}

void Print(const char *aName, const QByteArray &aFile, const QByteArray &aPassword)
{
    const auto sum = [](const QByteArray &aBytes) {
        return QCryptographicHash::hash(aBytes, QCryptographicHash::Sha256).toHex();
    };
    std::printf("%s %s canonical %s bytes %lld\n", aName, sum(aFile).constData(),
                sum(Canonical(aFile, aPassword)).constData(), static_cast<long long>(aFile.size()));
}

} // namespace

int main(int argc, char **argv)
{
    // Static, so that it goes after the singletons that save their logs at exit.
    static QTemporaryDir temp;
    UseUserFoldersIn(temp.path());
    WorkDir() = temp.path();
    QCoreApplication app(argc, argv);
    TEnvironment::Get().SetFixedNow(KToday);
    TEnvironment::Get().UseSequentialGUIDs(1);

    const QByteArray password = QByteArrayLiteral("s3cret");
    {
        auto db = NewDataBase();
        Print("empty-v50", Save(*db, {}, 50), {});
    }
    {
        auto db = BuildDataBase(300);
        Print("small-v50", Save(*db, {}, 50), {});
        Print("small-v43", Save(*db, {}, 43), {});
        Print("small-password-v50", Save(*db, password, 50), password);
    }
    {
        auto db = BuildDataBase(100000);
        Print("large-v50", Save(*db, {}, 50), {});
        Print("large-v48", Save(*db, {}, 48), {});
        Print("large-password-v50", Save(*db, password, 50), password);
    }
    return 0;
}
