/*
 * Splits message text into typed spans and recognises meeting links, both in running text and as a
 * single address. spans() walks the mention and link matches and hands the gaps between them to
 * searchSplit, so search hits are marked only in plain runs. Finding and removing meeting links in
 * text share one cached pattern, while a tapped address is parsed as a URL and checked part by
 * part.
 */
#include "features/chat/message_text.h"

#include <QRegularExpression>
#include <QUrl>

#include "backend/deployment.h"

namespace {

const QRegularExpression& mentionOrLink() {
    static const QRegularExpression re(QStringLiteral(R"((@\w+)|((?:https?://|www\.)[^\s<>]+))"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

QRegularExpression buildMeetingLink(const QStringList& hosts) {
    QStringList escaped;
    for (const QString& host : hosts) {
        // Escaping makes the dots of a host match only dots. A blank host would become an empty
        // alternative and let "/m/abc" match with no host in front.
        if (!host.trimmed().isEmpty()) escaped.append(QRegularExpression::escape(host.trimmed()));
    }
    // This pattern never matches, so without hosts no text contains a meeting link.
    if (escaped.isEmpty()) return QRegularExpression(QStringLiteral("(?!)"));
    // The id must be the whole last segment: "/m/a%2Fb" is no link to meeting "a". A query or
    // fragment may follow, and the punctuation that ends a sentence.
    return QRegularExpression(
        QStringLiteral(
            R"((?<![\w.-])(?:https?://)?(?:www\.)?(?:%1)/m/([A-Za-z0-9_-]+)(?=[?#]|[/.,!;:)\]]*(?:\s|$)))")
            .arg(escaped.join(u'|')),
        QRegularExpression::CaseInsensitiveOption);
}

// Every bubble asks with the same hosts: the pattern is compiled once for them, not once per
// bubble laid out.
const QRegularExpression& meetingLink(const QStringList& hosts) {
    // One cache per thread needs no lock. The returned reference holds until the same thread asks
    // with different hosts, which replaces the pattern.
    thread_local QStringList cachedHosts;
    thread_local std::optional<QRegularExpression> cached;
    if (!cached || hosts != cachedHosts) {
        cached = buildMeetingLink(hosts);
        cachedHosts = hosts;
    }
    return *cached;
}

}  // namespace

QList<TextSpan> MessageText::searchSplit(const QString& part, const QString& search) {
    const QString needle = search.toLower().trimmed();
    // Lets spans() pass the empty gap between two adjacent matches without adding an empty span.
    if (part.isEmpty()) return {};
    if (needle.isEmpty()) return {TextSpan{TextSpan::Kind::Plain, part, {}}};
    const QString lower = part.toLower();
    QList<TextSpan> out;
    qsizetype from = 0;
    while (from < part.size()) {
        const qsizetype hit = lower.indexOf(needle, from);
        if (hit < 0) break;
        if (hit > from) out.append({TextSpan::Kind::Plain, part.mid(from, hit - from), {}});
        // Positions come from the lower-cased copy, the text from the original, so the shown case
        // is kept. "Banana" searched for "ana" gives "B", the hit "ana" and "na": the search
        // resumes after the hit, so the overlapping second "ana" is not marked.
        out.append({TextSpan::Kind::Highlight, part.mid(hit, needle.size()), {}});
        from = hit + needle.size();
    }
    if (from < part.size()) out.append({TextSpan::Kind::Plain, part.mid(from), {}});
    return out;
}

QString MessageText::linkAddress(const QString& matched) {
    if (matched.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) return matched;
    return QStringLiteral("https://") + matched;
}

QList<TextSpan> MessageText::spans(const QString& text, const QString& search) {
    QList<TextSpan> out;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = mentionOrLink().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out.append(searchSplit(text.mid(from, m.capturedStart() - from), search));
        if (m.capturedLength(1) > 0) {
            out.append({TextSpan::Kind::Mention, m.captured(1), {}});
        } else {
            out.append({TextSpan::Kind::Link, m.captured(2), linkAddress(m.captured(2))});
        }
        from = m.capturedEnd();
    }
    // The tail after the last match, or the whole text when nothing matched.
    out.append(searchSplit(text.mid(from), search));
    return out;
}

std::optional<QString> MessageText::meetingIdInText(const QString& text, const QStringList& hosts) {
    const QRegularExpressionMatch m = meetingLink(hosts).match(text);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1);
}

QString MessageText::withoutMeetingLinks(const QString& text, const QStringList& hosts) {
    QString rest = text;
    rest.remove(meetingLink(hosts));
    static const QRegularExpression trailingBreak(QStringLiteral(R"([ \t]*\n[ \t]*$)"));
    rest.remove(trailingBreak);
    return rest.trimmed();
}

std::optional<QString> MessageText::meetingIdFromUrl(const QString& url, const QStringList& hosts) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid()) return std::nullopt;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return std::nullopt;
    const QString host = parsed.host().toLower();
    bool known = false;
    for (const QString& h : hosts) {
        const QString want = h.trimmed().toLower();
        if (!want.isEmpty() && (host == want || host == QStringLiteral("www.") + want))
            known = true;
    }
    if (!known) return std::nullopt;
    // Encoded, so that "a%2Fb" stays one segment (and no valid id).
    const QStringList segments = parsed.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
    const qsizetype at = segments.indexOf(QStringLiteral("m"));
    // The first "m" must be the last segment but one: "/app/m/abc" has it at 1 of 3 segments and
    // passes, "/m/abc/x" has it at 0 of 3 and fails.
    if (at < 0 || at + 2 != segments.size()) return std::nullopt;
    static const QRegularExpression validId(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (!validId.match(segments[at + 1]).hasMatch()) return std::nullopt;
    return segments[at + 1];
}

QStringList MessageText::meetingHosts() {
    const QString host = backend::Deployment::instance().webClientHost().trimmed();
    // An empty list makes the lookups above find no meeting at all.
    return host.isEmpty() ? QStringList() : QStringList{host};
}
