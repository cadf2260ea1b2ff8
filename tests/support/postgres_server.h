#pragma once
// A real PostgreSQL server for one test program: a cluster made with initdb in
// a new temporary folder, reached only through a Unix socket in that folder
// (no port is opened), run as an unprivileged user when the tests run as root,
// stopped and removed at the end.

#include <filesystem>
#include <string>
#include <vector>

namespace zarvo::test {

class PostgresServer {
public:
    // Starts the server; available() is false, and problem() says why, when
    // PostgreSQL's programs are not installed or the server does not start.
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool available() const { return running_; }
    const std::string& problem() const { return problem_; }
    // A new, empty database on the server, as a history URL (superuser "zarvo").
    std::string new_database_url();
    // The URL of a database for `user`, who must give a password.
    std::string url_for(const std::string& user, const std::string& database) const;
    // Runs SQL as the superuser in the database "postgres"; false on failure.
    bool run_sql(const std::string& sql) const;
    // Stops or starts the server again (the cluster stays).
    void stop();
    void start();
    const std::filesystem::path& folder() const { return folder_; }

private:
    bool run(const std::vector<std::string>& arguments) const;
    std::filesystem::path folder_;
    std::filesystem::path bin_;
    bool as_nobody_ = false;
    bool running_ = false;
    int databases_ = 0;
    std::string problem_;
};

}  // namespace zarvo::test
