#include "directory/options.h"

#include "shell/version.h"

#include <QCommandLineParser>

namespace directory {

namespace {

// A whole number from `low` to `high`, or nothing: "10x", "1e3" and the empty text are no numbers.
std::optional<qint64> number(const QString &text, qint64 low, qint64 high)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok || n < low || n > high) return std::nullopt;
    return n;
}

} // namespace

Options Options::parse(const QStringList &arguments)
{
    QCommandLineParser cli;
    cli.setApplicationDescription(
        QStringLiteral("Directory server for Wez clients (ports 1203, 1204, 1206)."));
    cli.addHelpOption();
    cli.addVersionOption();
    const QCommandLineOption bind(QStringLiteral("bind"),
                                  QStringLiteral("Local address to listen on (default: all)."),
                                  QStringLiteral("ADDRESS"));
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("Member database: an SQLite file (default: members.sqlite in the user's data "
                       "directory), or postgresql://USER[:PASSWORD]@HOST[:PORT]/DBNAME, which several "
                       "servers may share."),
        QStringLiteral("FILE|URL"));
    const QCommandLineOption idle(QStringLiteral("idle-timeout"),
                                  QStringLiteral("Drop a connection silent this long (default 30)."),
                                  QStringLiteral("SECONDS"), QStringLiteral("30"));
    const QCommandLineOption exchange(
        QStringLiteral("exchange-limit"),
        QStringLiteral("Drop a connection this long after it came, however busy (default 60)."),
        QStringLiteral("SECONDS"), QStringLiteral("60"));
    const QCommandLineOption expire(QStringLiteral("expire-after"),
                                    QStringLiteral("Drop members not heard from this long (default 86400)."),
                                    QStringLiteral("SECONDS"), QStringLiteral("86400"));
    const QCommandLineOption maxConn(QStringLiteral("max-connections"),
                                     QStringLiteral("Connections served at once (default 1000)."),
                                     QStringLiteral("N"), QStringLiteral("1000"));
    const QCommandLineOption perHost(
        QStringLiteral("max-per-host"),
        QStringLiteral("Connections served at once from one address (default 20; at most 2 once half "
                       "of --max-connections are open)."),
        QStringLiteral("N"), QStringLiteral("20"));
    const QCommandLineOption membersPerHost(
        QStringLiteral("max-members-per-host"),
        QStringLiteral("Entries one address may keep listed; a new one replaces its least recently "
                       "heard from (default 4)."),
        QStringLiteral("N"), QStringLiteral("4"));
    const QCommandLineOption notice(QStringLiteral("notice"),
                                    QStringLiteral("Send TEXT as a notice to every member, then exit."),
                                    QStringLiteral("TEXT"));
    const QCommandLineOption noticeTo(QStringLiteral("notice-to"),
                                      QStringLiteral("With --notice: send to HOST instead (repeatable)."),
                                      QStringLiteral("HOST"));
    const QCommandLineOption noticePort(
        QStringLiteral("notice-port"),
        QStringLiteral("With --notice: the clients' notice port (default 1205)."), QStringLiteral("PORT"),
        QStringLiteral("1205"));
    cli.addOptions({bind, database, idle, exchange, expire, maxConn, perHost, membersPerHost, notice,
                    noticeTo, noticePort});

    Options options;
    if (!cli.parse(arguments)) {
        options.error = cli.errorText();
        return options;
    }
    if (cli.isSet(QStringLiteral("help"))) {
        options.help = cli.helpText();
        return options;
    }
    if (cli.isSet(QStringLiteral("version"))) {
        options.help = QStringLiteral("wez-directory " WEZ_VERSION "\n");
        return options;
    }
    if (!cli.positionalArguments().isEmpty()) {
        options.error = QStringLiteral("unexpected argument: ") + cli.positionalArguments().first();
        return options;
    }

    ServerConfig &config = options.config;
    options.bindGiven = cli.isSet(bind);
    if (options.bindGiven && !config.bind.setAddress(cli.value(bind))) {
        options.error = QStringLiteral("--bind: not an IP address: ") + cli.value(bind);
        return options;
    }
    config.database = cli.value(database);

    // Each number in its range, or the option is named with what it takes.
    auto take = [&](const QCommandLineOption &option, qint64 low, qint64 high) -> qint64 {
        if (!options.error.isEmpty()) return 0;
        const QString name = option.names().first();
        if (const auto n = number(cli.value(option), low, high)) return *n;
        options.error = QStringLiteral("--%1 takes a whole number from %2 to %3, not \"%4\"")
                            .arg(name)
                            .arg(low)
                            .arg(high)
                            .arg(cli.value(option));
        return 0;
    };
    config.idleTimeoutMs = int(take(idle, 1, 86400) * 1000);
    config.exchangeLimitMs = int(take(exchange, 1, 86400) * 1000);
    config.expireAfterSecs = take(expire, 1, 10LL * 365 * 86400);
    config.maxConnections = int(take(maxConn, 1, 1000000));
    config.maxPerHost = int(take(perHost, 1, 1000000));
    config.maxMembersPerHost = int(take(membersPerHost, 1, 1000000));
    options.noticePort = quint16(take(noticePort, 1, 65535));
    if (cli.isSet(notice)) options.notice = cli.value(notice);
    options.noticeTo = cli.values(noticeTo);
    return options;
}

} // namespace directory
