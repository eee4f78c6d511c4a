/*
 * Converts UTC date-times to the local time of a zone given by name, and collects a user's own
 * zone offsets from INI files. A name is reduced to a trimmed upper-case key, then resolved to
 * either the system's daylight-saving rules or a fixed number of hours, and that result is cached
 * under the spelling the caller used. INI lines come out of the readers as "name=hours" texts,
 * which the caller hands to the override step before converting dates. The offset table, the set
 * of overridden keys and the two caches belong together: whatever changes how names resolve must
 * also empty the caches.
 */
#include "conversion/TimeZonesUtils.h"

#include "foundation/Environment.h"
#include "foundation/InvariantText.h"
#include "foundation/StrUtils.h"

#include <QFile>
#include <QStringDecoder>
#include <iterator>
#include <utility>

namespace {

// One zone of the built-in table, with fractions of an hour as decimals: 5.75 is 5 hours 45
// minutes. The "Etc/GMT" names carry the opposite sign to the offset, as the zone database defines
// them, so "Etc/GMT+5" is rightly -5.0.
struct TZoneRow
{
    const char *Name;
    double Offset;
};

// Hours east of UTC.
const TZoneRow kDefaultTimeZones[] = {
    // -12
    {"Etc/GMT+12", -12.0},
    // -11
    {"Etc/GMT+11", -11.0}, {"Pacific/Midway", -11.0}, {"Pacific/Niue", -11.0},
    {"Pacific/Pago_Pago", -11.0}, {"Pacific/Samoa", -11.0}, {"US/Samoa", -11.0},
    // -10
    {"Etc/GMT+10", -10.0}, {"HST", -10.0}, {"Pacific/Honolulu", -10.0}, {"Pacific/Johnston", -10.0},
    {"Pacific/Rarotonga", -10.0}, {"Pacific/Tahiti", -10.0}, {"US/Hawaii", -10.0},
    // -9.5
    {"Pacific/Marquesas", -9.5},
    // -9
    {"America/Adak", -9.0}, {"America/Atka", -9.0}, {"Etc/GMT+9", -9.0}, {"Pacific/Gambier", -9.0},
    {"US/Aleutian", -9.0},
    // -8
    {"America/Anchorage", -8.0}, {"America/Juneau", -8.0}, {"America/Metlakatla", -8.0},
    {"America/Nome", -8.0}, {"America/Sitka", -8.0}, {"America/Yakutat", -8.0}, {"Etc/GMT+8", -8.0},
    {"Pacific/Pitcairn", -8.0}, {"US/Alaska", -8.0},
    // -7
    {"America/Creston", -7.0}, {"America/Dawson", -7.0}, {"America/Dawson_Creek", -7.0},
    {"America/Ensenada", -7.0}, {"America/Fort_Nelson", -7.0}, {"America/Hermosillo", -7.0},
    {"America/Los_Angeles", -7.0}, {"America/Mazatlan", -7.0}, {"America/Phoenix", -7.0},
    {"America/Santa_Isabel", -7.0}, {"America/Tijuana", -7.0}, {"America/Vancouver", -7.0},
    {"America/Whitehorse", -7.0}, {"Canada/Pacific", -7.0}, {"Canada/Yukon", -7.0},
    {"Etc/GMT+7", -7.0}, {"Mexico/BajaNorte", -7.0}, {"Mexico/BajaSur", -7.0}, {"MST", -7.0},
    {"PST8PDT", -7.0}, {"US/Arizona", -7.0}, {"US/Pacific", -7.0},
    // -6
    {"America/Bahia_Banderas", -6.0}, {"America/Belize", -6.0}, {"America/Boise", -6.0},
    {"America/Cambridge_Bay", -6.0}, {"America/Chihuahua", -6.0}, {"America/Ciudad_Juarez", -6.0},
    {"America/Costa_Rica", -6.0}, {"America/Denver", -6.0}, {"America/Edmonton", -6.0},
    {"America/El_Salvador", -6.0}, {"America/Guatemala", -6.0}, {"America/Inuvik", -6.0},
    {"America/Managua", -6.0}, {"America/Merida", -6.0}, {"America/Mexico_City", -6.0},
    {"America/Monterrey", -6.0}, {"America/Regina", -6.0}, {"America/Shiprock", -6.0},
    {"America/Swift_Current", -6.0}, {"America/Tegucigalpa", -6.0}, {"America/Yellowknife", -6.0},
    {"Canada/Mountain", -6.0}, {"Canada/Saskatchewan", -6.0}, {"Etc/GMT+6", -6.0},
    {"Mexico/General", -6.0}, {"MST7MDT", -6.0}, {"Navajo", -6.0}, {"Pacific/Galapagos", -6.0},
    {"US/Mountain", -6.0},
    // -5
    {"America/Atikokan", -5.0}, {"America/Bogota", -5.0}, {"America/Cancun", -5.0},
    {"America/Cayman", -5.0}, {"America/Chicago", -5.0}, {"America/Coral_Harbour", -5.0},
    {"America/Eirunepe", -5.0}, {"America/Guayaquil", -5.0}, {"America/Indiana/Knox", -5.0},
    {"America/Indiana/Tell_City", -5.0}, {"America/Jamaica", -5.0}, {"America/Knox_IN", -5.0},
    {"America/Lima", -5.0}, {"America/Matamoros", -5.0}, {"America/Menominee", -5.0},
    {"America/North_Dakota/Beulah", -5.0}, {"America/North_Dakota/Center", -5.0},
    {"America/North_Dakota/New_Salem", -5.0}, {"America/Ojinaga", -5.0}, {"America/Panama", -5.0},
    {"America/Porto_Acre", -5.0}, {"America/Rainy_River", -5.0}, {"America/Rankin_Inlet", -5.0},
    {"America/Resolute", -5.0}, {"America/Rio_Branco", -5.0}, {"America/Winnipeg", -5.0},
    {"Brazil/Acre", -5.0}, {"Canada/Central", -5.0}, {"Chile/EasterIsland", -5.0},
    {"CST6CDT", -5.0}, {"EST", -5.0}, {"Etc/GMT+5", -5.0}, {"Jamaica", -5.0},
    {"Pacific/Easter", -5.0}, {"US/Central", -5.0}, {"US/Indiana-Starke", -5.0},
    // -4
    {"America/Anguilla", -4.0}, {"America/Antigua", -4.0}, {"America/Aruba", -4.0},
    {"America/Barbados", -4.0}, {"America/Blanc-Sablon", -4.0}, {"America/Boa_Vista", -4.0},
    {"America/Campo_Grande", -4.0}, {"America/Caracas", -4.0}, {"America/Cuiaba", -4.0},
    {"America/Curacao", -4.0}, {"America/Detroit", -4.0}, {"America/Dominica", -4.0},
    {"America/Fort_Wayne", -4.0}, {"America/Grand_Turk", -4.0}, {"America/Grenada", -4.0},
    {"America/Guadeloupe", -4.0}, {"America/Guyana", -4.0}, {"America/Havana", -4.0},
    {"America/Indiana/Indianapolis", -4.0}, {"America/Indiana/Marengo", -4.0},
    {"America/Indiana/Petersburg", -4.0}, {"America/Indiana/Vevay", -4.0},
    {"America/Indiana/Vincennes", -4.0}, {"America/Indiana/Winamac", -4.0},
    {"America/Indianapolis", -4.0}, {"America/Iqaluit", -4.0},
    {"America/Kentucky/Louisville", -4.0}, {"America/Kentucky/Monticello", -4.0},
    {"America/Kralendijk", -4.0}, {"America/La_Paz", -4.0}, {"America/Louisville", -4.0},
    {"America/Lower_Princes", -4.0}, {"America/Manaus", -4.0}, {"America/Marigot", -4.0},
    {"America/Martinique", -4.0}, {"America/Montreal", -4.0}, {"America/Montserrat", -4.0},
    {"America/Nassau", -4.0}, {"America/New_York", -4.0}, {"America/Nipigon", -4.0},
    {"America/Pangnirtung", -4.0}, {"America/Port-au-Prince", -4.0},
    {"America/Port_of_Spain", -4.0}, {"America/Porto_Velho", -4.0}, {"America/Puerto_Rico", -4.0},
    {"America/Santo_Domingo", -4.0}, {"America/St_Barthelemy", -4.0}, {"America/St_Kitts", -4.0},
    {"America/St_Lucia", -4.0}, {"America/St_Thomas", -4.0}, {"America/St_Vincent", -4.0},
    {"America/Thunder_Bay", -4.0}, {"America/Toronto", -4.0}, {"America/Tortola", -4.0},
    {"America/Virgin", -4.0}, {"Brazil/West", -4.0}, {"Canada/Eastern", -4.0}, {"Cuba", -4.0},
    {"EST5EDT", -4.0}, {"Etc/GMT+4", -4.0}, {"US/East-Indiana", -4.0}, {"US/Eastern", -4.0},
    {"US/Michigan", -4.0},
    // -3
    {"America/Araguaina", -3.0}, {"America/Argentina/Buenos_Aires", -3.0},
    {"America/Argentina/Catamarca", -3.0}, {"America/Argentina/ComodRivadavia", -3.0},
    {"America/Argentina/Cordoba", -3.0}, {"America/Argentina/Jujuy", -3.0},
    {"America/Argentina/La_Rioja", -3.0}, {"America/Argentina/Mendoza", -3.0},
    {"America/Argentina/Rio_Gallegos", -3.0}, {"America/Argentina/Salta", -3.0},
    {"America/Argentina/San_Juan", -3.0}, {"America/Argentina/San_Luis", -3.0},
    {"America/Argentina/Tucuman", -3.0}, {"America/Argentina/Ushuaia", -3.0},
    {"America/Asuncion", -3.0}, {"America/Bahia", -3.0}, {"America/Belem", -3.0},
    {"America/Buenos_Aires", -3.0}, {"America/Catamarca", -3.0}, {"America/Cayenne", -3.0},
    {"America/Cordoba", -3.0}, {"America/Fortaleza", -3.0}, {"America/Glace_Bay", -3.0},
    {"America/Goose_Bay", -3.0}, {"America/Halifax", -3.0}, {"America/Jujuy", -3.0},
    {"America/Maceio", -3.0}, {"America/Mendoza", -3.0}, {"America/Moncton", -3.0},
    {"America/Montevideo", -3.0}, {"America/Paramaribo", -3.0}, {"America/Punta_Arenas", -3.0},
    {"America/Recife", -3.0}, {"America/Rosario", -3.0}, {"America/Santarem", -3.0},
    {"America/Santiago", -3.0}, {"America/Sao_Paulo", -3.0}, {"America/Thule", -3.0},
    {"Antarctica/Palmer", -3.0}, {"Antarctica/Rothera", -3.0}, {"Atlantic/Bermuda", -3.0},
    {"Atlantic/Stanley", -3.0}, {"Brazil/East", -3.0}, {"Canada/Atlantic", -3.0},
    {"Chile/Continental", -3.0}, {"Etc/GMT+3", -3.0},
    // -2.5
    {"America/St_Johns", -2.5}, {"Canada/Newfoundland", -2.5},
    // -2
    {"America/Miquelon", -2.0}, {"America/Noronha", -2.0}, {"Atlantic/South_Georgia", -2.0},
    {"Brazil/DeNoronha", -2.0}, {"Etc/GMT+2", -2.0},
    // -1
    {"America/Godthab", -1.0}, {"America/Nuuk", -1.0}, {"America/Scoresbysund", -1.0},
    {"Atlantic/Cape_Verde", -1.0}, {"Etc/GMT+1", -1.0},
    // 0
    {"Africa/Abidjan", 0.0}, {"Africa/Accra", 0.0}, {"Africa/Bamako", 0.0}, {"Africa/Banjul", 0.0},
    {"Africa/Bissau", 0.0}, {"Africa/Casablanca", 0.0}, {"Africa/Conakry", 0.0},
    {"Africa/Dakar", 0.0}, {"Africa/El_Aaiun", 0.0}, {"Africa/Freetown", 0.0}, {"Africa/Lome", 0.0},
    {"Africa/Monrovia", 0.0}, {"Africa/Nouakchott", 0.0}, {"Africa/Ouagadougou", 0.0},
    {"Africa/Sao_Tome", 0.0}, {"Africa/Timbuktu", 0.0}, {"America/Danmarkshavn", 0.0},
    {"Atlantic/Azores", 0.0}, {"Atlantic/Reykjavik", 0.0}, {"Atlantic/St_Helena", 0.0},
    {"Eire", 0.0}, {"Etc/GMT", 0.0}, {"Etc/GMT+0", 0.0}, {"Etc/GMT-0", 0.0}, {"Etc/GMT0", 0.0},
    {"Etc/Greenwich", 0.0}, {"Etc/UCT", 0.0}, {"Etc/Universal", 0.0}, {"Etc/UTC", 0.0},
    {"Etc/Zulu", 0.0}, {"Europe/Dublin", 0.0}, {"Factory", 0.0}, {"GMT", 0.0}, {"GMT+0", 0.0},
    {"GMT-0", 0.0}, {"GMT0", 0.0}, {"Greenwich", 0.0}, {"Iceland", 0.0}, {"UCT", 0.0},
    {"Universal", 0.0}, {"UTC", 0.0}, {"Zulu", 0.0},
    // +1
    {"Africa/Algiers", 1.0}, {"Africa/Bangui", 1.0}, {"Africa/Brazzaville", 1.0},
    {"Africa/Douala", 1.0}, {"Africa/Kinshasa", 1.0}, {"Africa/Lagos", 1.0},
    {"Africa/Libreville", 1.0}, {"Africa/Luanda", 1.0}, {"Africa/Malabo", 1.0},
    {"Africa/Ndjamena", 1.0}, {"Africa/Niamey", 1.0}, {"Africa/Porto-Novo", 1.0},
    {"Africa/Tunis", 1.0}, {"Atlantic/Canary", 1.0}, {"Atlantic/Faeroe", 1.0},
    {"Atlantic/Faroe", 1.0}, {"Atlantic/Madeira", 1.0}, {"Etc/GMT-1", 1.0}, {"Europe/Belfast", 1.0},
    {"Europe/Guernsey", 1.0}, {"Europe/Isle_of_Man", 1.0}, {"Europe/Jersey", 1.0},
    {"Europe/Lisbon", 1.0}, {"Europe/London", 1.0}, {"GB", 1.0}, {"GB-Eire", 1.0},
    {"Portugal", 1.0}, {"WET", 1.0},
    // +2
    {"Africa/Blantyre", 2.0}, {"Africa/Bujumbura", 2.0}, {"Africa/Ceuta", 2.0},
    {"Africa/Gaborone", 2.0}, {"Africa/Harare", 2.0}, {"Africa/Johannesburg", 2.0},
    {"Africa/Juba", 2.0}, {"Africa/Khartoum", 2.0}, {"Africa/Kigali", 2.0},
    {"Africa/Lubumbashi", 2.0}, {"Africa/Lusaka", 2.0}, {"Africa/Maputo", 2.0},
    {"Africa/Maseru", 2.0}, {"Africa/Mbabane", 2.0}, {"Africa/Tripoli", 2.0},
    {"Africa/Windhoek", 2.0}, {"Antarctica/Troll", 2.0}, {"Arctic/Longyearbyen", 2.0},
    {"Atlantic/Jan_Mayen", 2.0}, {"CET", 2.0}, {"Etc/GMT-2", 2.0}, {"Europe/Amsterdam", 2.0},
    {"Europe/Andorra", 2.0}, {"Europe/Belgrade", 2.0}, {"Europe/Berlin", 2.0},
    {"Europe/Bratislava", 2.0}, {"Europe/Brussels", 2.0}, {"Europe/Budapest", 2.0},
    {"Europe/Busingen", 2.0}, {"Europe/Copenhagen", 2.0}, {"Europe/Gibraltar", 2.0},
    {"Europe/Kaliningrad", 2.0}, {"Europe/Ljubljana", 2.0}, {"Europe/Luxembourg", 2.0},
    {"Europe/Madrid", 2.0}, {"Europe/Malta", 2.0}, {"Europe/Monaco", 2.0}, {"Europe/Oslo", 2.0},
    {"Europe/Paris", 2.0}, {"Europe/Podgorica", 2.0}, {"Europe/Prague", 2.0}, {"Europe/Rome", 2.0},
    {"Europe/San_Marino", 2.0}, {"Europe/Sarajevo", 2.0}, {"Europe/Skopje", 2.0},
    {"Europe/Stockholm", 2.0}, {"Europe/Tirane", 2.0}, {"Europe/Vaduz", 2.0},
    {"Europe/Vatican", 2.0}, {"Europe/Vienna", 2.0}, {"Europe/Warsaw", 2.0}, {"Europe/Zagreb", 2.0},
    {"Europe/Zurich", 2.0}, {"Libya", 2.0}, {"MET", 2.0}, {"Poland", 2.0},
    // +3
    {"Africa/Addis_Ababa", 3.0}, {"Africa/Asmara", 3.0}, {"Africa/Asmera", 3.0},
    {"Africa/Cairo", 3.0}, {"Africa/Dar_es_Salaam", 3.0}, {"Africa/Djibouti", 3.0},
    {"Africa/Kampala", 3.0}, {"Africa/Mogadishu", 3.0}, {"Africa/Nairobi", 3.0},
    {"Antarctica/Syowa", 3.0}, {"Asia/Aden", 3.0}, {"Asia/Amman", 3.0}, {"Asia/Baghdad", 3.0},
    {"Asia/Bahrain", 3.0}, {"Asia/Beirut", 3.0}, {"Asia/Damascus", 3.0}, {"Asia/Famagusta", 3.0},
    {"Asia/Gaza", 3.0}, {"Asia/Hebron", 3.0}, {"Asia/Istanbul", 3.0}, {"Asia/Jerusalem", 3.0},
    {"Asia/Kuwait", 3.0}, {"Asia/Nicosia", 3.0}, {"Asia/Qatar", 3.0}, {"Asia/Riyadh", 3.0},
    {"Asia/Tel_Aviv", 3.0}, {"EET", 3.0}, {"Egypt", 3.0}, {"Etc/GMT-3", 3.0},
    {"Europe/Athens", 3.0}, {"Europe/Bucharest", 3.0}, {"Europe/Chisinau", 3.0},
    {"Europe/Helsinki", 3.0}, {"Europe/Istanbul", 3.0}, {"Europe/Kiev", 3.0}, {"Europe/Kirov", 3.0},
    {"Europe/Kyiv", 3.0}, {"Europe/Mariehamn", 3.0}, {"Europe/Minsk", 3.0}, {"Europe/Moscow", 3.0},
    {"Europe/Nicosia", 3.0}, {"Europe/Riga", 3.0}, {"Europe/Simferopol", 3.0},
    {"Europe/Sofia", 3.0}, {"Europe/Tallinn", 3.0}, {"Europe/Tiraspol", 3.0},
    {"Europe/Uzhgorod", 3.0}, {"Europe/Vilnius", 3.0}, {"Europe/Volgograd", 3.0},
    {"Europe/Zaporozhye", 3.0}, {"Indian/Antananarivo", 3.0}, {"Indian/Comoro", 3.0},
    {"Indian/Mayotte", 3.0}, {"Israel", 3.0}, {"Turkey", 3.0}, {"W-SU", 3.0},
    // +3.5
    {"Asia/Tehran", 3.5}, {"Iran", 3.5},
    // +4
    {"Asia/Baku", 4.0}, {"Asia/Dubai", 4.0}, {"Asia/Muscat", 4.0}, {"Asia/Tbilisi", 4.0},
    {"Asia/Yerevan", 4.0}, {"Etc/GMT-4", 4.0}, {"Europe/Astrakhan", 4.0}, {"Europe/Samara", 4.0},
    {"Europe/Saratov", 4.0}, {"Europe/Ulyanovsk", 4.0}, {"Indian/Mahe", 4.0},
    {"Indian/Mauritius", 4.0}, {"Indian/Reunion", 4.0},
    // +4.5
    {"Asia/Kabul", 4.5},
    // +5
    {"Antarctica/Mawson", 5.0}, {"Antarctica/Vostok", 5.0}, {"Asia/Almaty", 5.0},
    {"Asia/Aqtau", 5.0}, {"Asia/Aqtobe", 5.0}, {"Asia/Ashgabat", 5.0}, {"Asia/Ashkhabad", 5.0},
    {"Asia/Atyrau", 5.0}, {"Asia/Dushanbe", 5.0}, {"Asia/Karachi", 5.0}, {"Asia/Oral", 5.0},
    {"Asia/Qostanay", 5.0}, {"Asia/Qyzylorda", 5.0}, {"Asia/Samarkand", 5.0},
    {"Asia/Tashkent", 5.0}, {"Asia/Yekaterinburg", 5.0}, {"Etc/GMT-5", 5.0},
    {"Indian/Kerguelen", 5.0}, {"Indian/Maldives", 5.0},
    // +5.5
    {"Asia/Calcutta", 5.5}, {"Asia/Colombo", 5.5}, {"Asia/Kolkata", 5.5},
    // +5.75
    {"Asia/Kathmandu", 5.75}, {"Asia/Katmandu", 5.75},
    // +6
    {"Asia/Bishkek", 6.0}, {"Asia/Dacca", 6.0}, {"Asia/Dhaka", 6.0}, {"Asia/Kashgar", 6.0},
    {"Asia/Omsk", 6.0}, {"Asia/Thimbu", 6.0}, {"Asia/Thimphu", 6.0}, {"Asia/Urumqi", 6.0},
    {"Etc/GMT-6", 6.0}, {"Indian/Chagos", 6.0},
    // +6.5
    {"Asia/Rangoon", 6.5}, {"Asia/Yangon", 6.5}, {"Indian/Cocos", 6.5},
    // +7
    {"Antarctica/Davis", 7.0}, {"Asia/Bangkok", 7.0}, {"Asia/Barnaul", 7.0},
    {"Asia/Ho_Chi_Minh", 7.0}, {"Asia/Hovd", 7.0}, {"Asia/Jakarta", 7.0}, {"Asia/Krasnoyarsk", 7.0},
    {"Asia/Novokuznetsk", 7.0}, {"Asia/Novosibirsk", 7.0}, {"Asia/Phnom_Penh", 7.0},
    {"Asia/Pontianak", 7.0}, {"Asia/Saigon", 7.0}, {"Asia/Tomsk", 7.0}, {"Asia/Vientiane", 7.0},
    {"Etc/GMT-7", 7.0}, {"Indian/Christmas", 7.0},
    // +8
    {"Antarctica/Casey", 8.0}, {"Asia/Brunei", 8.0}, {"Asia/Choibalsan", 8.0},
    {"Asia/Chongqing", 8.0}, {"Asia/Chungking", 8.0}, {"Asia/Harbin", 8.0}, {"Asia/Hong_Kong", 8.0},
    {"Asia/Irkutsk", 8.0}, {"Asia/Kuala_Lumpur", 8.0}, {"Asia/Kuching", 8.0}, {"Asia/Macao", 8.0},
    {"Asia/Macau", 8.0}, {"Asia/Makassar", 8.0}, {"Asia/Manila", 8.0}, {"Asia/Shanghai", 8.0},
    {"Asia/Singapore", 8.0}, {"Asia/Taipei", 8.0}, {"Asia/Ujung_Pandang", 8.0},
    {"Asia/Ulaanbaatar", 8.0}, {"Asia/Ulan_Bator", 8.0}, {"Australia/Perth", 8.0},
    {"Australia/West", 8.0}, {"Etc/GMT-8", 8.0}, {"Hongkong", 8.0}, {"PRC", 8.0}, {"ROC", 8.0},
    {"Singapore", 8.0},
    // +8.75
    {"Australia/Eucla", 8.75},
    // +9
    {"Asia/Chita", 9.0}, {"Asia/Dili", 9.0}, {"Asia/Jayapura", 9.0}, {"Asia/Khandyga", 9.0},
    {"Asia/Pyongyang", 9.0}, {"Asia/Seoul", 9.0}, {"Asia/Tokyo", 9.0}, {"Asia/Yakutsk", 9.0},
    {"Etc/GMT-9", 9.0}, {"Japan", 9.0}, {"Pacific/Palau", 9.0}, {"ROK", 9.0},
    // +9.5
    {"Australia/Darwin", 9.5}, {"Australia/North", 9.5},
    // +10
    {"Antarctica/DumontDUrville", 10.0}, {"Asia/Ust-Nera", 10.0}, {"Asia/Vladivostok", 10.0},
    {"Australia/Brisbane", 10.0}, {"Australia/Lindeman", 10.0}, {"Australia/Queensland", 10.0},
    {"Etc/GMT-10", 10.0}, {"Pacific/Chuuk", 10.0}, {"Pacific/Guam", 10.0},
    {"Pacific/Port_Moresby", 10.0}, {"Pacific/Saipan", 10.0}, {"Pacific/Truk", 10.0},
    {"Pacific/Yap", 10.0},
    // +10.5
    {"Australia/Adelaide", 10.5}, {"Australia/Broken_Hill", 10.5}, {"Australia/South", 10.5},
    {"Australia/Yancowinna", 10.5},
    // +11
    {"Antarctica/Macquarie", 11.0}, {"Asia/Magadan", 11.0}, {"Asia/Sakhalin", 11.0},
    {"Asia/Srednekolymsk", 11.0}, {"Australia/ACT", 11.0}, {"Australia/Canberra", 11.0},
    {"Australia/Currie", 11.0}, {"Australia/Hobart", 11.0}, {"Australia/LHI", 11.0},
    {"Australia/Lord_Howe", 11.0}, {"Australia/Melbourne", 11.0}, {"Australia/NSW", 11.0},
    {"Australia/Sydney", 11.0}, {"Australia/Tasmania", 11.0}, {"Australia/Victoria", 11.0},
    {"Etc/GMT-11", 11.0}, {"Pacific/Bougainville", 11.0}, {"Pacific/Efate", 11.0},
    {"Pacific/Guadalcanal", 11.0}, {"Pacific/Kosrae", 11.0}, {"Pacific/Noumea", 11.0},
    {"Pacific/Pohnpei", 11.0}, {"Pacific/Ponape", 11.0},
    // +12
    {"Asia/Anadyr", 12.0}, {"Asia/Kamchatka", 12.0}, {"Etc/GMT-12", 12.0}, {"Kwajalein", 12.0},
    {"Pacific/Fiji", 12.0}, {"Pacific/Funafuti", 12.0}, {"Pacific/Kwajalein", 12.0},
    {"Pacific/Majuro", 12.0}, {"Pacific/Nauru", 12.0}, {"Pacific/Norfolk", 12.0},
    {"Pacific/Tarawa", 12.0}, {"Pacific/Wake", 12.0}, {"Pacific/Wallis", 12.0},
    // +13
    {"Antarctica/McMurdo", 13.0}, {"Antarctica/South_Pole", 13.0}, {"Etc/GMT-13", 13.0},
    {"NZ", 13.0}, {"Pacific/Apia", 13.0}, {"Pacific/Auckland", 13.0}, {"Pacific/Enderbury", 13.0},
    {"Pacific/Fakaofo", 13.0}, {"Pacific/Kanton", 13.0}, {"Pacific/Tongatapu", 13.0},
    // +13.75
    {"NZ-CHAT", 13.75}, {"Pacific/Chatham", 13.75},
    // +14
    {"Etc/GMT-14", 14.0}, {"Pacific/Kiritimati", 14.0},
};

// A number in the user's format settings: only their decimal separator is accepted.
bool TryLocaleTextToFloat(const QString &aText, double &aValue)
{
    // The same INI text can pass for one user and fail for another: where the separator is a
    // comma, "5,5" is a number and "5.5" is not, and OverrideTimeZones then skips the line.
    return TryTextToFloatWithSeparator(aText, TEnvironment::Get().FormatSettings().DecimalSeparator, aValue);
}

// The zone database's identifiers by their keys, built once: its own list of zones and the
// names of the built-in table, which holds the old aliases the list leaves out, each in the
// letter case the database spells it.
const QHash<QString, QByteArray> &IanaIdsByKey()
{
    // A function-local static is filled on the first call, and the language makes that safe when
    // threads race for it. Nothing changes the hash afterwards, so the returned reference can be
    // used freely.
    static const QHash<QString, QByteArray> ids = [] {
        QHash<QString, QByteArray> result;
        for (const TZoneRow &row : kDefaultTimeZones)
            result.insert(TTimeZonesUtils::TimeZoneKey(QLatin1String(row.Name)), QByteArray(row.Name));
        // Runs second on purpose: insert() replaces the value of a key already there, so where
        // both sources know a zone, the system's own spelling of the identifier wins.
        for (const QByteArray &id : QTimeZone::availableTimeZoneIds())
            result.insert(TTimeZonesUtils::TimeZoneKey(QString::fromLatin1(id)), id);
        return result;
    }();
    return ids;
}

} // namespace

// The table is not built here. InitDefaultTimeZones, OverrideTimeZones or the first conversion
// builds it.
TTimeZonesUtils::TTimeZonesUtils() = default;

TTimeZonesUtils::~TTimeZonesUtils() = default;

// Every key put into or looked up in the offset table, FOverridden and IanaIdsByKey has to come
// from here, or equal names would miss each other. " europe/Berlin" and "Europe/BERLIN " both give
// "EUROPE/BERLIN". QString's toUpper() does not depend on the user's locale, so keys are the same
// on every system.
QString TTimeZonesUtils::TimeZoneKey(const QString &aName)
{
    return Trim(aName).toUpper();
}

// An identifier returned here is not proof that the system can load the zone: it may come from the
// built-in table alone. FindZone therefore still checks the QTimeZone it makes from it. A name in
// neither source gives the empty QByteArray that QHash::value() returns for a missing key.
QByteArray TTimeZonesUtils::IanaId(const QString &aName)
{
    return IanaIdsByKey().value(TimeZoneKey(aName));
}

// Counts rows, not distinct keys; Count() gives the number of keys actually in the table.
int TTimeZonesUtils::DefaultCount()
{
    return static_cast<int>(std::size(kDefaultTimeZones));
}

// Puts the object back to its built-in state, which also drops earlier overrides; the choice made
// with SetUseZoneDatabase stays. The hash object is created once and then refilled.
void TTimeZonesUtils::InitDefaultTimeZones()
{
    if (!FTimeZonesDict)
        FTimeZonesDict = std::make_unique<QHash<QString, double>>();
    FTimeZonesDict->clear();
    // A key left in this set would keep FindZone away from the zone database although the table
    // again holds just the built-in offset for it.
    FOverridden.clear();
    // Cached zones hold copies of the hours or rules found earlier, so they would go on answering
    // with the old offsets if they were kept.
    FFoundZones.clear();
    FLastFound.reset();
    FTimeZonesDict->reserve(DefaultCount());
    for (const TZoneRow &row : kDefaultTimeZones)
        FTimeZonesDict->insert(TimeZoneKey(QLatin1String(row.Name)), row.Offset);
}

void TTimeZonesUtils::OverrideTimeZones(const QStringList &aTimeZones)
{
    // Starting from the built-in table makes each call stand alone: overrides of an earlier call
    // do not add up, and an empty list simply restores the defaults.
    InitDefaultTimeZones();
    for (const QString &line : aTimeZones) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The line is split at its first '='; without one the whole line is the name and the value
        // is empty. "Asia/Tokyo = 9" gives the key "ASIA/TOKYO" and the value "9".
        const QString key = TimeZoneKey(eq < 0 ? line : line.left(eq));
        const QString value = eq < 0 ? QString() : Trim(line.mid(eq + 1));
        double hours = 0;
        // A refused value leaves the zone as it was, with its built-in offset or the one from an
        // earlier line, and does not mark it as overridden.
        if (!TryLocaleTextToFloat(value, hours))
            continue;
        // Replaces the offset of a known zone or adds a new name, so the INI file can also define
        // zones that neither the table nor the zone database has.
        FTimeZonesDict->insert(key, hours);
        // The table entry alone would not be enough: for a name the zone database knows, FindZone
        // looks at the table only when the key is in this set.
        FOverridden.insert(key);
    }
    FFoundZones.clear();
    FLastFound.reset();
}

// Takes effect from the next conversion. The offset table and the overrides are left alone, so the
// setting can be switched before or after OverrideTimeZones.
void TTimeZonesUtils::SetUseZoneDatabase(bool aUse)
{
    FUseZoneDatabase = aUse;
    // Each cached zone records whether it was resolved to rules or to fixed hours under the former
    // setting, so it has to be looked up again.
    FFoundZones.clear();
    FLastFound.reset();
}

// Resolves a name without using the caches. The offset table must exist already, since it is
// dereferenced without a test; UTCTimeToTimeZoneTime sees to that before calling.
TTimeZonesUtils::TZone TTimeZonesUtils::FindZone(const QString &aTimeZoneStr) const
{
    const QString key = TimeZoneKey(aTimeZoneStr);
    TZone zone;
    // Overrides are checked first because a zone such as "Europe/Berlin" is normally known to the
    // database too, whose rules would otherwise hide the user's offset.
    if (FUseZoneDatabase && !FOverridden.contains(key)) {
        const QByteArray id = IanaId(key);
        // With no identifier, Rules stays default-constructed and so invalid, and the search goes
        // on to the table below.
        if (!id.isEmpty())
            zone.Rules = QTimeZone(id);
        // Also fails for an identifier that this system's database lacks, for example an old alias
        // known from the built-in table; such a name then gets its fixed offset.
        if (zone.Rules.isValid())
            return zone;
    }
    // Overridden, or a name the zone database does not know (or a system without one).
    const auto it = FTimeZonesDict->constFind(key);
    // The message carries the name as it was written, not its key. The raise comes before the
    // caller stores anything, so an unknown name is not cached and is searched for again each
    // time.
    if (it == FTimeZonesDict->constEnd())
        throw ETimeZoneNotFound(QStringLiteral("TimeZone not found: ") + aTimeZoneStr);
    // Rules is invalid whenever this point is reached, and that is what tells ToLocal to use
    // Hours. An hour value of 0 is therefore a real offset, not a sign of a missing one.
    zone.Hours = it.value();
    return zone;
}

// Date-times are counted in days, so either kind of offset is turned into a fraction of a day and
// added.
TDateTime TTimeZonesUtils::ToLocal(TDateTime aUTCDateTime, const TZone &aZone)
{
    // A fixed offset is the same all year and needs no calendar: 5.5 hours adds 5.5 / 24, about
    // 0.229 of a day.
    if (!aZone.Rules.isValid())
        return aUTCDateTime + aZone.Hours / 24.0;
    // A value outside the calendar is no instant; the caller's check of the result names it.
    if (!IsCalendarDateTime(aUTCDateTime))
        return aUTCDateTime;
    TDateParts d;
    TTimeParts t;
    DecodeDateTime(aUTCDateTime, d, t);
    // Marking the parts as UTC matters: without it Qt would read them as the computer's own local
    // time and could pick the wrong side of a daylight-saving change.
    const QDateTime instant(QDate(d.Year, d.Month, d.Day), QTime(t.Hour, t.Minute, t.Second, t.MSec), Qt::UTC);
    // offsetFromUtc() gives seconds, with daylight saving included when it applies at that
    // instant. For Berlin that is 7200 in July, so 7200 / 86400 or about 0.083 of a day is added,
    // and 3600 in January. The cast keeps the division in floating point; as integers, an offset
    // shorter than a day would become 0. The sum uses the original value, so nothing is lost by
    // splitting it into parts.
    return aUTCDateTime + aZone.Rules.offsetFromUtc(instant) / static_cast<double>(SecsPerDay);
}

// Looks for the zone in three places, cheapest first: the one used last, the cache by spelling,
// then FindZone. Both caches compare the name exactly as written, so "UTC" and "utc" get separate
// entries that convert alike.
TDateTime TTimeZonesUtils::UTCTimeToTimeZoneTime(TDateTime aUTCDateTime, const QString &aTimeZoneStr)
{
    // Builds the plain built-in table when no one has set it up. After OverrideTimeZones the table
    // exists, so the overrides are not wiped here.
    if (!FTimeZonesDict)
        InitDefaultTimeZones();
    if (FLastFound && FLastFound->first == aTimeZoneStr)
        return ToLocal(aUTCDateTime, FLastFound->second);
    auto found = FFoundZones.constFind(aTimeZoneStr);
    if (found == FFoundZones.constEnd()) {
        // Done before either cache is touched, so an unknown zone raises with both of them
        // unchanged.
        const TZone zone = FindZone(aTimeZoneStr);
        // Spellings of a name are bounded only by the input: a hostile one does not grow this.
        if (FFoundZones.size() >= 1024)
            FFoundZones.clear();
        // The iterator is taken anew from insert(), because the end iterator from the search above
        // is no longer valid after a clear or an insertion. The cache holds at most 1024 names:
        // the next new one empties it and becomes its single entry.
        found = FFoundZones.insert(aTimeZoneStr, zone);
    }
    // Stores copies of the name and the zone, so this entry stays usable when FFoundZones is
    // emptied or rearranged later.
    FLastFound.emplace(aTimeZoneStr, found.value());
    return ToLocal(aUTCDateTime, found.value());
}

// Answers from the table alone and may differ from what a conversion uses: "Europe/Berlin" gives 2
// here unless overridden, while a January date converted by the database's rules moves by 1 hour.
// Being const, it does not build the table.
std::optional<double> TTimeZonesUtils::Offset(const QString &aTimeZoneStr) const
{
    if (!FTimeZonesDict)
        return std::nullopt;
    const auto it = FTimeZonesDict->constFind(TimeZoneKey(aTimeZoneStr));
    if (it == FTimeZonesDict->constEnd())
        return std::nullopt;
    return it.value();
}

// Overriding a zone already in the table leaves this number as it is; an override with a new name
// raises it by one.
int TTimeZonesUtils::Count() const
{
    return FTimeZonesDict ? static_cast<int>(FTimeZonesDict->size()) : 0;
}

// ---- The converter's INI file -------------------------------------------------------------

QString ConverterIniFileName()
{
    // The name is appended without a separator, so ProgramFolder() has to end with one, unlike
    // ConfigFolder() below.
    return TEnvironment::Get().ProgramFolder() + QStringLiteral("ZUV_Converter.ini");
}

QString UserConverterIniFileName()
{
    return TEnvironment::Get().ConfigFolder() + QStringLiteral("/ZUV_Converter.ini");
}

QStringList ConverterIniFileNames()
{
    return {ConverterIniFileName(), UserConverterIniFileName()};
}

// Joins the lines without merging them: a zone named in two files appears twice, and
// OverrideTimeZones settles it by the order. A file that cannot be read adds nothing and does not
// stop the others.
QStringList ReadIniTimeZones(const QStringList &aIniFileNames)
{
    QStringList result;
    for (const QString &name : aIniFileNames)
        result += ReadIniTimeZones(name);
    return result;
}

// Decodes the file, walks its lines while tracking whether they belong to the wanted section, and
// rebuilds each entry in the form OverrideTimeZones splits again. Values are not checked for being
// numbers here.
QStringList ReadIniTimeZones(const QString &aIniFileName)
{
    QStringList result;
    QFile file(aIniFileName);
    // A missing file, one that cannot be opened and one without entries all give an empty list;
    // the caller cannot tell them apart.
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return result;
    // An INI file is small; anything beyond a megabyte is not one of ours.
    const QByteArray bytes = file.read(1024 * 1024);
    // Older editors save INI files in the ANSI code page.
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Assigning to a QString makes the decoding happen here; decode() itself returns a lazy
    // object, and hasError() below means something only once the bytes have been converted. The
    // decoder also drops a leading byte order mark, which would otherwise hide a '[' at the start
    // of the first line.
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        // The whole file is decoded again, not just the bad bytes. If Qt does not know the code
        // page's name, the UTF-8 result stays, with replacement characters for the bad bytes and
        // its ASCII text intact.
        QStringDecoder ansi(TEnvironment::Get().AnsiCodePage().toLatin1().constData());
        if (ansi.isValid())
            text = ansi.decode(bytes);
    }

    bool inSection = false, seen = false;
    for (const QString &raw : SplitLines(text)) {
        const QString line = Trim(raw);
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // For "[TimeZones]" the bracket closes at index 10, so 9 characters are taken from
            // index 1. Without a closing bracket the length -1 takes the rest of the line, so
            // "[TimeZones" is accepted as well.
            const QString name = Trim(line.mid(1, close < 0 ? -1 : close - 1));
            // The first section of the name counts, as the system's INI reader has it.
            inSection = !seen && SameText(name, QStringLiteral("TimeZones"));
            // Stays true to the end of the file. Any later header, even another "[TimeZones]",
            // then fails the test above and switches inSection off.
            seen = seen || inSection;
            continue;
        }
        // A comment is recognised only by ';' at the start of the line. A line starting with '#'
        // that contains '=' is taken as an entry, and a ';' after a value remains part of that
        // value.
        if (!inSection || line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        QString value = Trim(line.mid(eq + 1));
        // Strips one pair of matching quotes, single or double: "5.5" in quotes has 5 characters,
        // and the 3 from index 1 remain. The length test keeps a lone quote mark, which is both
        // first and last character, from being treated as a pair.
        if (value.size() >= 2 && value.front() == value.back()
            && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')))
            value = value.mid(1, value.size() - 2);
        // The name ends before the line's first '=', so it contains none itself and
        // OverrideTimeZones will split the rebuilt line at the same place.
        result << Trim(line.left(eq)) + QLatin1Char('=') + value;
    }
    return result;
}
