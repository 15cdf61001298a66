// The directory's command line: what it sets, and that a mistyped option or a
// number out of range stops the program with the option named instead of
// running with a value nobody asked for.
#include "directory/options.h"
#include "directory/sqlengine.h"
#include "shell/version.h"

#include <QTest>

using directory::Options;

namespace {
// Arguments separated by blanks.
Options parse(const QString &args)
{
    return Options::parse(QStringList{QStringLiteral("wez-directory")} +
                          args.split(u' ', Qt::SkipEmptyParts));
}
} // namespace

class TestDirectoryOptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void valuesReachTheConfiguration()
    {
        Options o = parse({});
        QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
        QVERIFY(o.config.database.isEmpty());
        QVERIFY(!o.bindGiven && !o.notice);
        QCOMPARE(o.config.idleTimeoutMs, 30000);
        QCOMPARE(o.noticePort, quint16(1205));

        o = parse(QString::fromUtf8("--bind 127.0.0.7 --database /tmp/m.sqlite --idle-timeout 5 "
                                    "--exchange-limit=86400 --expire-after 60 --max-connections 3 "
                                    "--max-per-host 2 --max-members-per-host 1 --notice お知らせ "
                                    "--notice-to 10.0.0.1 --notice-to 10.0.0.2 --notice-port 65535"));
        QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
        QVERIFY(o.bindGiven);
        QCOMPARE(o.config.bind, QHostAddress(QStringLiteral("127.0.0.7")));
        QCOMPARE(o.config.database, QStringLiteral("/tmp/m.sqlite"));
        QCOMPARE(o.config.idleTimeoutMs, 5000);
        QCOMPARE(o.config.exchangeLimitMs, 86400000);
        QCOMPARE(o.config.expireAfterSecs, qint64(60));
        QCOMPARE(o.config.maxConnections, 3);
        QCOMPARE(o.config.maxPerHost, 2);
        QCOMPARE(o.config.maxMembersPerHost, 1);
        QCOMPARE(o.notice, std::optional<QString>(QString::fromUtf8("お知らせ")));
        QCOMPARE(o.noticeTo, (QStringList{"10.0.0.1", "10.0.0.2"}));
        QCOMPARE(o.noticePort, quint16(65535));
        QVERIFY(parse(QStringLiteral("--help")).help.contains(QStringLiteral("--max-members-per-host")));
        QCOMPARE(parse(QStringLiteral("--version")).help, QStringLiteral("wez-directory " WEZ_VERSION "\n"));
    }

    // The --database value picks the engine; a PostgreSQL URL is taken apart for the driver.
    void databaseNames()
    {
        using directory::SqlEngine;
        SqlEngine e;
        QString error;
        QVERIFY(SqlEngine::forDatabase(QStringLiteral("/var/lib/m.sqlite"), &e, &error));
        QCOMPARE(e.driver, QStringLiteral("QSQLITE"));
        QCOMPARE(e.file, QStringLiteral("/var/lib/m.sqlite"));
        QVERIFY(!e.reconnects);
        QVERIFY(SqlEngine::forDatabase(QString(), &e, &error));
        QCOMPARE(e.file, QStringLiteral(":memory:"));

        QVERIFY(SqlEngine::forDatabase(
            QStringLiteral("postgresql://w%40z:p%3Bw@db.example:6543/members?sslmode=require"), &e, &error));
        QCOMPARE(e.driver, QStringLiteral("QPSQL"));
        QCOMPARE(e.user, QStringLiteral("w@z"));
        QCOMPARE(e.password, QStringLiteral("p;w"));
        QCOMPARE(e.host, QStringLiteral("db.example"));
        QCOMPARE(e.port, 6543);
        QCOMPARE(e.name, QStringLiteral("members"));
        QVERIFY(e.options.endsWith(QStringLiteral(";sslmode=require")));
        QVERIFY(e.reconnects);
        // The log never shows the password.
        QVERIFY(!e.display.contains(QStringLiteral("p;w")) && !e.display.contains(QStringLiteral("p%3Bw")));
        QVERIFY(SqlEngine::forDatabase(QStringLiteral("postgres://db/m"), &e, &error));
        QCOMPARE(e.port, -1);

        for (const char *bad : {"postgresql://db", "postgresql://db/", "postgresql://db/a/b",
                                "postgresql://db/m?options=-c%20x%3D1", "postgresql://db/m?a=1;host=evil"}) {
            error.clear();
            QVERIFY2(!SqlEngine::forDatabase(QString::fromLatin1(bad), &e, &error), bad);
            QVERIFY(!error.isEmpty());
        }
        QVERIFY(parse(QStringLiteral("--help")).help.contains(QStringLiteral("postgresql://")));
    }

    void mistakesAreRefused_data()
    {
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("named");
        const struct {
            const char *row, *args, *named;
        } rows[] = {
            {"unknown option", "--idle 5", "idle"},
            {"missing value", "--database", "database"},
            {"stray argument", "--bind 127.0.0.1 1204", "1204"},
            {"bad address", "--bind localhost", "--bind"},
            {"text for a number", "--idle-timeout ten", "--idle-timeout"},
            {"trailing text", "--max-connections 10x", "--max-connections"},
            {"zero seconds", "--exchange-limit 0", "--exchange-limit"},
            {"longer than a day", "--idle-timeout 86401", "--idle-timeout"},
            {"negative", "--expire-after -1", "--expire-after"},
            {"no members", "--max-members-per-host 0", "--max-members-per-host"},
            // A port past 65535 would wrap round to another port.
            {"port too big", "--notice-port 70000", "--notice-port"},
            {"port zero", "--notice-port 0", "--notice-port"},
        };
        for (const auto &r : rows)
            QTest::newRow(r.row) << QString::fromLatin1(r.args) << QString::fromLatin1(r.named);
    }

    void mistakesAreRefused()
    {
        QFETCH(QString, args);
        QFETCH(QString, named);
        const Options o = parse(args);
        QVERIFY2(o.error.contains(named), qPrintable(o.error));
    }
};

QTEST_GUILESS_MAIN(TestDirectoryOptions)
#include "test_directory_options.moc"
