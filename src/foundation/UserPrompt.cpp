#include "foundation/UserPrompt.h"

namespace {
IUserPrompt *GPrompt = nullptr;
}

IUserPrompt *SetUserPrompt(IUserPrompt *aPrompt)
{
    IUserPrompt *old = GPrompt;
    GPrompt = aPrompt;
    return old;
}

IUserPrompt *UserPrompt()
{
    return GPrompt;
}

bool AskUserYesNo(const QString &aQuestion, bool aDefault)
{
    return GPrompt ? GPrompt->AskYesNo(aQuestion, aDefault) : aDefault;
}

void ShowUserInformation(const QString &aText)
{
    if (GPrompt)
        GPrompt->ShowInformation(aText);
}

void ShowUserError(const QString &aText)
{
    if (GPrompt)
        GPrompt->ShowError(aText);
}
