/*
 * Holds the process-wide factory that decides which calendar client gets created, and the fallback
 * client that has no connection. A factory affects only clients created after it is installed. On
 * the fallback, requests raise, while the token test just answers false.
 */
#include "syncsettings/CalendarSyncClient.h"

#include "foundation/RegistryMngr.h"

namespace {
// Built on first call, so installing a factory during static initialisation in another source file
// still works.
TCalendarSyncClientFactory &ClientFactory()
{
    static TCalendarSyncClientFactory factory;
    return factory;
}

// Being noreturn lets the value-returning methods below end without a return statement.
[[noreturn]] void RaiseNoConnection()
{
    throw TExZUVGoogleCalendar(QStringLiteral("The calendar connection is not available in this program."));
}
} // namespace

void TZUVGCalendar::Clear()
{
    ID.clear();
    Summary.clear();
    Description.clear();
    TimeZone.clear();
    Location.clear();
    Primary = false;
    Color = 18;
    DefaultReminders.clear();
}

TCalendarSyncClient::TCalendarSyncClient() : FLog(SessionLog(KCalendarLogFileName))
{
    ExternalBrowser = RegReadBool(RegKeySettings, QStringLiteral("GoogleCalExternalBrowser"), true);
}

TCalendarSyncClient::~TCalendarSyncClient() = default;

void TCalendarSyncClient::ConnectToGoogle()
{
    RaiseNoConnection();
}

bool TCalendarSyncClient::TestTokens()
{
    return false;
}

QList<TZUVGCalendar> TCalendarSyncClient::GetCalendars()
{
    RaiseNoConnection();
}

void TCalendarSyncClient::AddCalendar(TZUVGCalendar &)
{
    RaiseNoConnection();
}

bool TCalendarSyncClient::GetCalendarModifiedEvents(const QString &, QString &, bool)
{
    RaiseNoConnection();
}

// Replaces any earlier factory; an empty function brings back the plain base.
void SetCalendarSyncClientFactory(TCalendarSyncClientFactory aFactory)
{
    ClientFactory() = std::move(aFactory);
}

std::unique_ptr<TCalendarSyncClient> CreateCalendarSyncClient()
{
    // A missing factory and one that returns null both fall through, so the result is never null.
    if (ClientFactory())
        if (auto client = ClientFactory()())
            return client;
    return std::make_unique<TCalendarSyncClient>();
}
