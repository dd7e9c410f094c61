/*
 * Turns typed numbers into "+" and digits by two routes: one waits for the signed-in member's
 * calling code, the other is handed a code and needs no wait. Both use the table of national
 * lengths to tell a local number from one that already carries its calling code. The member's code
 * is found by matching the start of their own profile number against the calling codes. It is then
 * kept in a cache that belongs to the Environment and is tied to the uid, so a change of account
 * makes it resolve again.
 */
#include "core/phone/phone_normalizer.h"

#include <algorithm>
#include <array>

#include "base/environment.h"
#include "core/firestore/users_repo.h"

namespace {

constexpr char kFallbackCode[] = "91";

// Digits of a national number (without its calling code), by calling code.
struct NationalLength {
    const char* code;
    int digits;
};
// A code without a row gets no length check: normalize goes straight on to the prefix match, and
// withDialCode just puts the code in front.
constexpr std::array<NationalLength, 29> kNationalLengths{{
    {"91", 10}, {"1", 10},   {"44", 10},  {"61", 9},   {"64", 9},  {"65", 8},
    {"60", 9},  {"62", 10},  {"63", 10},  {"49", 11},  {"66", 9},  {"92", 10},
    {"94", 9},  {"880", 10}, {"977", 10}, {"971", 9},  {"966", 9}, {"974", 8},
    {"973", 8}, {"33", 9},   {"34", 9},   {"39", 10},  {"81", 10}, {"82", 10},
    {"86", 11}, {"7", 10},   {"27", 9},   {"234", 10}, {"254", 9},
}};

// Country calling codes, three-digit codes first: a number is matched against them in this
// order, so a longer code wins over a shorter one it begins with.
constexpr std::array<const char*, 202> kCallingCodes{
    "212", "213", "216", "218", "220", "221", "222", "223", "224", "225", "226", "227", "228",
    "229", "230", "231", "232", "233", "234", "235", "236", "237", "238", "239", "240", "241",
    "242", "243", "244", "245", "246", "247", "248", "249", "250", "251", "252", "253", "254",
    "255", "256", "257", "258", "260", "261", "262", "263", "264", "265", "266", "267", "268",
    "269", "290", "291", "297", "298", "299", "350", "351", "352", "353", "354", "355", "356",
    "357", "358", "359", "370", "371", "372", "373", "374", "375", "376", "377", "378", "380",
    "381", "382", "383", "385", "386", "387", "389", "420", "421", "423", "500", "501", "502",
    "503", "504", "505", "506", "507", "508", "509", "590", "591", "592", "593", "594", "595",
    "596", "597", "598", "599", "670", "672", "673", "674", "675", "676", "677", "678", "679",
    "680", "681", "682", "683", "685", "686", "687", "688", "689", "850", "852", "853", "855",
    "856", "880", "886", "960", "961", "962", "963", "964", "965", "966", "967", "968", "970",
    "971", "972", "973", "974", "975", "976", "977", "992", "993", "994", "995", "996", "998",
    "20",  "27",  "30",  "31",  "32",  "33",  "34",  "36",  "39",  "40",  "41",  "43",  "44",
    "45",  "46",  "47",  "48",  "49",  "51",  "52",  "53",  "54",  "55",  "56",  "57",  "58",
    "60",  "61",  "62",  "63",  "64",  "65",  "66",  "81",  "82",  "84",  "86",  "90",  "91",
    "92",  "93",  "94",  "95",  "98",  "1",   "7",
};

// Keeps ASCII 0 to 9 only, so "(022) 12-3" becomes "022123"; digits of other scripts are dropped
// too.
QString asciiDigits(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9') out.append(c);
    }
    return out;
}

std::optional<int> nationalLength(const QString& code) {
    for (const auto& row : kNationalLengths) {
        if (code == QLatin1String(row.code)) return row.digits;
    }
    return std::nullopt;
}

// The member's calling code, remembered for the account it was found for.
struct OwnCountryCache {
    std::optional<QString> uid;
    std::optional<QString> code;
};

}  // namespace

QCoro::Task<QString> PhoneNormalizer::normalize(QString input) {
    const QString trimmed = input.trimmed();
    QString digits = asciiDigits(trimmed);
    if (digits.isEmpty()) co_return trimmed;
    // Every leading zero goes, be it a trunk "0" or an international "00": "00447911123456"
    // becomes "447911123456".
    qsizetype zeros = 0;
    while (zeros < digits.size() && digits.at(zeros) == u'0') ++zeros;
    digits.remove(0, zeros);
    if (digits.isEmpty()) co_return trimmed;

    const QString own = co_await myCountryCode();
    // Length is judged before any prefix. With the own code "91", the ten digits "9198765432"
    // become "+919198765432", although they begin with a calling code themselves.
    if (const auto national = nationalLength(own); national && digits.size() == *national) {
        co_return u'+' + own + digits;
    }
    for (const char* code : kCallingCodes) {
        const QLatin1String c(code);
        // At least seven digits must follow the code: "447911123" passes as "44" and seven more,
        // while "44791112" falls through and gets the member's own code.
        if (digits.startsWith(c) && digits.size() > c.size() + 6) co_return u'+' + digits;
    }
    co_return u'+' + own + digits;
}

QString PhoneNormalizer::withDialCode(const QString& typed, const QString& dialCode) {
    const QString trimmed = typed.trimmed();
    QString digits = asciiDigits(trimmed);
    if (digits.isEmpty()) return QString();
    if (trimmed.startsWith(u'+')) return u'+' + digits;
    // Tested before the length rules below, which could otherwise take the first zero of "00" for
    // a trunk zero.
    if (digits.startsWith(QLatin1String("00"))) return u'+' + digits.mid(2);
    // Lets the chosen code arrive as "91" or "+91".
    const QString code = asciiDigits(dialCode);
    if (const auto national = nationalLength(code)) {
        // Both tests are needed: with "91", the twelve digits "919876543210" already hold the
        // code, but the ten digits "9198765432" are a national number that merely begins with it.
        if (digits.size() == code.size() + *national && digits.startsWith(code)) {
            return u'+' + digits;  // the calling code typed without its "+"
        }
        // With "91", the eleven digits "09876543210" lose their zero; at any other length a
        // leading zero stays.
        if (digits.size() == *national + 1 && digits.startsWith(u'0'))
            digits.remove(0, 1);  // the trunk "0"
    }
    return u'+' + code + digits;
}

QCoro::Task<QString> PhoneNormalizer::myCountryCode() {
    return resolveMyCountryCode();
}

QCoro::Task<QString> PhoneNormalizer::resolveMyCountryCode() {
    base::Environment& env = base::Environment::current();
    UsersRepo& users = UsersRepo::instance();
    OwnCountryCache& cache = env.get<OwnCountryCache>();
    const std::optional<QString> uid = users.currentUid();
    // Being signed out counts as a key of its own, so a code cached for it is dropped as soon as
    // someone signs in.
    if (uid != cache.uid) {
        cache.code.reset();
        cache.uid = uid;
    }
    // A copy: the task takes what it is handed by moving from it, and the cache must keep it.
    if (cache.code) co_return QString(*cache.code);

    // Tells after the wait whether the environment, and with it the cache, still stands; a plain
    // reference could not.
    const std::weak_ptr<void> alive = env.lifetime();
    if (uid) {
        try {
            const std::optional<FsUser> me = co_await users.fetchById(*uid);
            // A missing profile is passed on as an empty number, which yields no code and so leads
            // to the fallback.
            if (const auto code = extractCountryCode(me ? me->phoneE164 : QString())) {
                // The account may have changed while the profile was read.
                if (!alive.expired() && cache.uid == uid) cache.code = code;
                co_return *code;
            }
        } catch (...) {
            // Any failure of the profile read leaves the fallback.
        }
    }
    // Comes before the next line because even comparing cache.uid would read a cache that is gone.
    if (alive.expired()) co_return QString::fromLatin1(kFallbackCode);
    if (cache.uid == uid) cache.code = QString::fromLatin1(kFallbackCode);
    co_return QString::fromLatin1(kFallbackCode);
}

std::optional<QString> PhoneNormalizer::extractCountryCode(const QString& number) {
    if (!number.startsWith(u'+')) return std::nullopt;
    const QString digits = asciiDigits(number.mid(1));
    if (digits.isEmpty()) return std::nullopt;
    // The shared list is constexpr and cannot be sorted in place, so a copy is.
    std::array<const char*, kCallingCodes.size()> longestFirst = kCallingCodes;
    std::stable_sort(longestFirst.begin(), longestFirst.end(),
                     [](const char* a, const char* b) { return qstrlen(a) > qstrlen(b); });
    for (const char* code : longestFirst) {
        const QLatin1String c(code);
        // The code must leave at least one digit over: "+919876543210" gives "91", but "+91" alone
        // gives nothing.
        if (digits.startsWith(c) && c.size() < digits.size()) return QString(c);
    }
    return std::nullopt;
}
