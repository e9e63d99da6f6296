/*
 * Feeds tables of command lines and file texts to PortGuesser::guess and compares the optional
 * port that comes back. Together the rows fix the order of sources: a port written in the command,
 * then the env texts, then the config texts, and last a default chosen by a keyword in the
 * command. Both tests share one row type and one check; the first leaves the file lists empty so
 * that the command alone decides.
 */
#include "Core/PortGuesser.h"
#include "common/Table.h"

using namespace Core;

namespace {
struct Row {
    const char *name;
    QString command;
    // The texts themselves, not paths: a row passes "PORT=5000" directly. List order matters,
    // since the first text that yields a port wins.
    QStringList envFiles;
    QStringList configFiles;
    // std::nullopt means that no port is guessed, which differs from every port number in the
    // comparison.
    std::optional<quint16> expected;
};

void check(const Row &r) { EXPECT_EQ(PortGuesser::guess(r.command, r.envFiles, r.configFiles), r.expected); }
} // namespace

// A number outside the accepted range does not end the search: "next dev -p 79" is below the
// lowest port of 80, so the keyword gives 3000. Patterns are tried in a fixed order whatever their
// place in the text, so "PORT=3000 node app.js --port 4000" gives 4000.
TEST(PortGuesser, CommandPatternsAndFrameworkDefaults)
{
    TestTable::forEach<Row>(
        {
            {"pattern beats the vite default", "vite --port 4000", {}, {}, 4000},
            {"vite alone", "vite", {}, {}, 5173},
            {"--port=", "astro dev --port=4444", {}, {}, 4444},
            {"-p", "next dev -p 3005", {}, {}, 3005},
            {"-p 80 is the lowest allowed", "next dev -p 80", {}, {}, 80},
            {"-p 79 falls through to next", "next dev -p 79", {}, {}, 3000},
            {"-p= at the start", "-p=8080 serve.js", {}, {}, 8080},
            {"-p glued to a word is no flag", "x-p 8080", {}, {}, std::nullopt},
            {"--port too large for 16 bits", "vite --port 70000", {}, {}, 5173},
            {"PORT= inside a longer name", "DB_PORT=5432 node app.js", {}, {}, 5432},
            {"port: lower case", "port: 5174", {}, {}, 5174},
            {"localhost:", "php -S localhost:8080", {}, {}, 8080},
            {"php default, lower-cased", "php -S 0.0.0.0", {}, {}, 8000},
            {"http.server default", "python -m http.server", {}, {}, 8000},
            {"http.server with port", "python -m http.server 9000", {}, {}, 9000},
            {"runserver", "python manage.py runserver 8001", {}, {}, 8001},
            {"runserver with address", "python manage.py runserver 0.0.0.0:8002", {}, {}, 8002},
            {"serve", "npx serve 3001", {}, {}, 3001},
            {"manage.py default", "python manage.py runserver", {}, {}, 8000},
            {"ng serve", "npx ng serve", {}, {}, 4200},
            {"table order, not position", "next build && vite preview", {}, {}, 5173},
            {"upper-case keyword", "NUXT dev", {}, {}, 3000},
            {"patterns are case-sensitive", "Port=3999 vite", {}, {}, 5173},
            {"--Port is no pattern", "node app.js --Port 3999", {}, {}, std::nullopt},
            {"first pattern decides, not position", "PORT=3000 node app.js --port 4000", {}, {}, 4000},
            {"later match of a pattern when the first is low", "node a.js --port 1 --port 8123", {}, {}, 8123},
            {"leading zeros", "node a.js --port 08080", {}, {}, 8080},
            {"digits of another script are not cut short", QString::fromUtf8("vite --port 80\u0663"), {}, {}, 5173},
            {"nothing", "node server.js", {}, {}, std::nullopt},
            {"empty", "", {}, {}, std::nullopt},
        },
        check);
}

// Ports of known services are skipped in file texts only: "DATABASE_PORT=5432" is passed over and
// the next line gives 4000, while the same number in a command is accepted by the table above.
TEST(PortGuesser, FileTextsSkipKnownServicePorts)
{
    TestTable::forEach<Row>(
        {
            {"known service skipped, scan goes on", "node server.js", {"DATABASE_PORT=5432\nPORT=4000\n"}, {}, 4000},
            {"guessed 5000 is kept", "node server.js", {"PORT=5000"}, {}, 5000},
            {"only known services", "node server.js", {"REDIS_PORT=6379"}, {}, std::nullopt},
            {"first env text with a port wins", "node server.js", {"NAME=x", "PORT=4001", "PORT=4002"}, {}, 4001},
            {"env before config", "node server.js", {"PORT=4100"}, {"port: 4200"}, 4100},
            {"config when env has none", "node server.js", {"DEBUG=1"}, {"server:\n  port: 4300\n"}, 4300},
            {"command before files", "vite --port 4000", {"PORT=4500"}, {}, 4000},
            {"files before framework defaults", "vite", {"PORT=4600"}, {}, 4600},
            {"files are never read for keywords", "node server.js", {"vite"}, {"next"}, std::nullopt},
            {"no ports anywhere", "node server.js", {"A=1"}, {"{}"}, std::nullopt},
        },
        check);
}
