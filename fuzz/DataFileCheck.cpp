#include "DataFileCheck.h"

#include "FuzzSupport.h"
#include "ProductXMLCheck.h"

#include <QBuffer>

namespace zuvfuzz {

namespace {

QByteArray SaveBody(TTavoroDataBase &aDataBase, const QByteArray &aPassword)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    aDataBase.SaveToStream(buffer, aPassword, TTavoroDataBase::KDataFileVersion);
    return buffer.data();
}

void LoadBody(TTavoroDataBase &aDataBase, QByteArray aBytes, const QByteArray &aPassword)
{
    QBuffer buffer(&aBytes);
    buffer.open(QIODevice::ReadOnly);
    aDataBase.LoadFromStream(buffer, aPassword, false);
}

std::unique_ptr<TTavoroDataBase> NewAskingDataBase()
{
    std::unique_ptr<TTavoroDataBase> db = NewDataBase();
    db->OnAskPassword = [](const QString &, QByteArray &aPassword) {
        aPassword = kFuzzPassword;
        return true;
    };
    return db;
}

// aBody, written by this program, must read back into a fresh database and write again as
// aExpected (always plain, since packing is not repeatable byte for byte).
void CheckReadsBack(const char *aWhat, const QByteArray &aBody, const QByteArray &aPassword,
                    const QByteArray &aExpected, qint32 aNextTaskNumber)
{
    std::unique_ptr<TTavoroDataBase> again = NewAskingDataBase();
    try {
        LoadBody(*again, aBody, aPassword);
    } catch (const Exception &e) {
        std::fprintf(stderr, "reading the written body raised %s: %s\n", e.ClassName(), e.what());
        Fail(aWhat, QByteArray(), QByteArray());
    }
    // Reading numbers the tree's root tasks afresh, so the task counter moves on with every
    // read; it numbers new tasks and is no content of its own.
    again->SetNextTaskNumber(aNextTaskNumber);
    CheckSame(aWhat, aExpected, SaveBody(*again, QByteArray()));
}

} // namespace

void CheckDataFileBody(const QByteArray &aInput, const QByteArray &aPassword)
{
    std::unique_ptr<TTavoroDataBase> db = NewAskingDataBase();
    try {
        LoadBody(*db, aInput, aPassword);
    } catch (const Exception &) {
        return;
    }
    const QByteArray plain = SaveBody(*db, QByteArray());
    CheckReadsBack("the plain body changed on its way through the reader", plain, QByteArray(), plain,
                   db->NextTaskNumber());
    CheckReadsBack("the packed body changed on its way through the reader", SaveBody(*db, kFuzzPassword),
                   kFuzzPassword, plain, db->NextTaskNumber());
}

} // namespace zuvfuzz
