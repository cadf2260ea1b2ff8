/*
 * Builds a throwaway PostgreSQL cluster with the newest installed server programs. It listens only
 * on a Unix socket in its own temporary folder, and the constructor starts it. Each failing step
 * stores a reason in problem_ and ends the constructor, leaving running_ false. run() launches
 * every program, through runuser as nobody when the tests run as root. run_sql() and
 * new_database_url() go through psql as the superuser, who is trusted on the socket.
 */
#include "support/postgres_server.h"

#include "support/temp_dir.h"

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <unistd.h>
#include <vector>

namespace zarvo::test {

namespace fs = std::filesystem;

namespace {

// Debian installs each major version's programs under its own folder; the newest wins.
fs::path postgres_bin()
{
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& version : fs::directory_iterator("/usr/lib/postgresql", error))
        if (fs::exists(version.path() / "bin" / "initdb"))
            found.push_back(version.path() / "bin");
    // Versions sort by folder name read as a number, so 16 comes after 9. If /usr/lib/postgresql
    // cannot be read, the error code is set, the list stays empty and an empty path comes back.
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        return std::stoi(a.parent_path().filename().string()) < std::stoi(b.parent_path().filename().string());
    });
    return found.empty() ? fs::path() : found.back();
}

constexpr const char* superuser = "zarvo";

}  // namespace

PostgresServer::PostgresServer()
{
    bin_ = postgres_bin();
    if (bin_.empty()) {
        problem_ = "PostgreSQL's server programs are not installed (Debian's postgresql package)";
        return;
    }
    try {
        folder_ = make_temp_dir("zarvo-postgres");
    } catch (const std::exception& error) {
        problem_ = error.what();
        return;
    }
    // initdb refuses root: the cluster belongs to "nobody" then.
    as_nobody_ = geteuid() == 0;
    // initdb runs as nobody and must write into the folder, so ownership is handed over before it
    // runs.
    if (as_nobody_ && !run({"chown", "nobody:nogroup", folder_.string()})) {
        problem_ = "cannot give " + folder_.string() + " to nobody";
        return;
    }
    // -U makes zarvo the cluster's superuser, trusted by --auth=trust. --no-sync skips waiting for
    // the data to reach the disk.
    if (!run({(bin_ / "initdb").string(), "-D", (folder_ / "data").string(), "-U", superuser, "--auth=trust",
              "-E", "UTF8", "--locale=C", "--no-sync"})) {
        problem_ = "initdb failed";
        return;
    }
    {
        std::ofstream conf(folder_ / "data" / "postgresql.conf", std::ios::app);
        // Settings appended at the end override earlier ones. An empty listen_addresses opens no
        // TCP port, and the socket goes into the folder that url_for names as host.
        conf << "\nlisten_addresses = ''\nunix_socket_directories = '" << folder_.string()
             << "'\nfsync = off\nfull_page_writes = off\n";
        // Users other than the superuser give a password.
        std::ofstream hba(folder_ / "data" / "pg_hba.conf", std::ios::trunc);
        // trunc replaces the default rules. The first matching line wins, so only zarvo gets in
        // without a SCRAM password.
        hba << "local all " << superuser << " trust\nlocal all all scram-sha-256\n";
    }
    // The config files were just written by root, so ownership is handed over again, recursively,
    // before the server runs as nobody.
    if (as_nobody_)
        run({"chown", "-R", "nobody:nogroup", folder_.string()});
    start();
}

PostgresServer::~PostgresServer()
{
    stop();
    std::error_code error;
    if (!folder_.empty())
        fs::remove_all(folder_, error);
}

void PostgresServer::start()
{
    // -w waits up to 60 seconds for the server to accept connections, and pg_ctl's exit status
    // becomes running_.
    running_ = run({(bin_ / "pg_ctl").string(), "-D", (folder_ / "data").string(), "-l",
                    (folder_ / "server.log").string(), "-w", "-t", "60", "start"});
    if (!running_)
        problem_ = "the PostgreSQL server in " + folder_.string() + " did not start";
}

void PostgresServer::stop()
{
    // Immediate mode ends the server without a clean shutdown; the data folder stays for a later
    // start().
    if (running_)
        run({(bin_ / "pg_ctl").string(), "-D", (folder_ / "data").string(), "-m", "immediate", "-w", "stop"});
    running_ = false;
}

bool PostgresServer::run(const std::vector<std::string>& arguments) const
{
    QStringList list;
    // As root, every command except chown becomes "runuser -u nobody -- program args"; chown stays
    // with root so it can change ownership.
    if (as_nobody_ && arguments.front() != "chown")
        list << "-u" << "nobody" << "--";
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    // takeFirst removes the program from the list so it is not also passed as an argument.
    const QString program = as_nobody_ && arguments.front() != "chown" ? "runuser" : list.takeFirst();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, list);
    // A command still running after two minutes is killed and counts as a failure.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    // Output and errors were merged, so a failing command prints the command line and everything
    // it wrote.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::cerr << program.toStdString() << ' ' << list.join(' ').toStdString() << ":\n"
                  << process.readAll().toStdString() << '\n';
        return false;
    }
    return true;
}

bool PostgresServer::run_sql(const std::string& sql) const
{
    return run({(bin_ / "psql").string(), "-q", "-v", "ON_ERROR_STOP=1", "-h", folder_.string(), "-U", superuser,
                "-d", "postgres", "-c", sql});
}

std::string PostgresServer::new_database_url()
{
    // Names run history_1, history_2, and so on. A failed CREATE still returns the URL, with
    // problem_ set.
    const std::string name = "history_" + std::to_string(++databases_);
    if (!run_sql("CREATE DATABASE " + name))
        problem_ = "cannot create the database " + name;
    return url_for(superuser, name);
}

std::string PostgresServer::url_for(const std::string& user, const std::string& database) const
{
    return "postgresql://" + user + "@/" + database + "?host=" + folder_.string();
}

}  // namespace zarvo::test
