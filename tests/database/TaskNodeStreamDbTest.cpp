/*
 * Saves a task tree from one database and loads it into another, to show that the loaded tasks
 * become full members of the target. Save and Load pass the bytes through a memory buffer, and
 * both sides must use the same stream version.
 */
#include "database/TavoroDataBase.h"
#include "foundation/Streams.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {
std::unique_ptr<TTavoroDataBase> NewDatabase()
{
    return std::make_unique<TTavoroDataBase>(zuvtest::NewTempDir() + QLatin1Char('/'));
}

QByteArray Save(const TTaskNode &aNode, int aVersion)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    aNode.SaveToStream(buffer, aVersion, true);
    return buffer.data();
}

// The bytes come by value because QBuffer needs a modifiable array to point to.
int Load(TTaskNode &aNode, QByteArray aBytes, int aVersion)
{
    QBuffer buffer(&aBytes);
    buffer.open(QIODevice::ReadOnly);
    return aNode.LoadFromStream(buffer, aVersion);
}
} // namespace

TEST(TaskNodeStreamDb, ReadTasksJoinTheDatabase)
{
    auto source = NewDatabase();
    TTaskNode *top = source->TaskTreeRoot()->AddChild(QStringLiteral("top"), -1);
    TTaskNode *sub = top->AddChild(QStringLiteral("sub"), -1);
    top->SetTaskNumberRaw(0); // numbered again on reading
    const QByteArray bytes = Save(*source->TaskTreeRoot(), 50);

    auto target = NewDatabase();
    // Starting at 500 tells the two cases apart: top, saved with number 0, gets a new number from
    // this counter, while sub keeps its saved one.
    target->SetNextTaskNumber(500);
    EXPECT_EQ(Load(*target->TaskTreeRoot(), bytes, 50), 2);
    TTaskNode *readTop = target->TaskTreeRoot()->Child(0);
    EXPECT_EQ(readTop->ZUVDatabase(), target.get());
    EXPECT_GE(readTop->TaskNumber(), 500);
    EXPECT_EQ(readTop->Child(0)->TaskNumber(), sub->TaskNumber());
    // The read identities are the ones the index finds.
    EXPECT_EQ(target->FindTaskByGUIDIndexed(sub->GUID()), readTop->Child(0));
    EXPECT_EQ(target->FindTaskByGUIDIndexed(top->GUID()), readTop);
}
