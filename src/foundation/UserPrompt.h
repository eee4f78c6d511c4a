#pragma once

#include <QString>

// The few questions and notices the library itself may put to the user. The front end (the
// dialog or the headless converter) installs its own; without one, questions take their
// default answer and notices go nowhere, so the library never blocks where there is no user.
class IUserPrompt
{
public:
    virtual ~IUserPrompt() = default;
    virtual bool AskYesNo(const QString &aQuestion, bool aDefault) = 0;
    virtual void ShowInformation(const QString &aText) = 0;
    virtual void ShowError(const QString &aText) = 0;
};

// Installs aPrompt (not owned; nullptr removes it) and returns the previous one.
IUserPrompt *SetUserPrompt(IUserPrompt *aPrompt);
IUserPrompt *UserPrompt();

bool AskUserYesNo(const QString &aQuestion, bool aDefault);
void ShowUserInformation(const QString &aText);
void ShowUserError(const QString &aText);
