#include "support/TestSupport.h"

#include "foundation/Environment.h"

#include <QDir>
#include <QRandomGenerator>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace zuvtest {

static QTemporaryDir &Root()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zuv-test-XXXXXX"));
    return dir;
}

QString TempRoot()
{
    return Root().path();
}

QString NewTempDir()
{
    static int counter = 0;
    QString p = TempRoot() + QStringLiteral("/t%1").arg(++counter);
    QDir().mkpath(p);
    return p;
}

QString DataPath(const QString &aRelative)
{
    return QStringLiteral(ZUV_TEST_DATA_DIR "/") + aRelative;
}

QByteArray ReadFile(const QString &aPath)
{
    QFile f(aPath);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void WriteFile(const QString &aPath, const QByteArray &aBytes)
{
    QFile f(aPath);
    if (f.open(QIODevice::WriteOnly))
        f.write(aBytes);
}

TDateTime FixedNow()
{
    return EncodeDateTime(2024, 3, 15, 10, 30, 0, 0);
}

void ResetEnvironment()
{
    TEnvironment &env = TEnvironment::Get();
    env.SetFixedNow(FixedNow());
    env.UseSequentialGUIDs(1);
    env.SetFormatSettings(TFormatSettings());
    env.SetAnsiCodePage(QStringLiteral("windows-1252"));
    env.ResetSettings();
}

TFailingDevice::TFailingDevice(qint64 aLimit)
    : FLimit(aLimit)
{
    open(QIODevice::WriteOnly);
}

qint64 TFailingDevice::writeData(const char *aData, qint64 aLen)
{
    if (FData.size() + aLen > FLimit)
        return -1;
    FData.append(aData, aLen);
    return aLen;
}

QByteArray CompressibleBytes()
{
    QByteArray b;
    for (int i = 0; i < 500; ++i)
        b += "task " + QByteArray::number(i % 7) + " in context Home\r\n";
    return b;
}

QByteArray RandomBytes(int aSize)
{
    QByteArray b(aSize, '\0');
    QRandomGenerator gen(42);
    for (char &c : b)
        c = static_cast<char>(gen.bounded(256));
    return b;
}

QByteArray MixedBlockBytes()
{
    QByteArray b;
    while (b.size() < 2500000)
        b += CompressibleBytes();
    b.insert(1500000, RandomBytes(300000));
    return b;
}

} // namespace zuvtest
