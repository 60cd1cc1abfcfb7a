// Score bodies as the game makes them, and a score database's rows read and written as another
// program would, beside the score service.
#pragma once

#include "MivoScorePayload.h"

#include <sqlite3.h>
#include <string>
#include <vector>

inline std::string GameBody(const MivoScore& score)
{
    return MivoMakeScorePayload(score).text;
}

inline std::string LevelBody(const MivoLevelScore& score)
{
    return MivoMakeLevelScorePayload(score).text;
}

// The names in a table of the database, in the order they were stored.
inline std::vector<std::string> StoredNames(const std::string& file, const std::string& table)
{
    std::vector<std::string> names;
    sqlite3* database = nullptr;
    sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(
        database, ("SELECT name FROM " + table + " ORDER BY rowid").c_str(),
        [](void* out, int, char** values, char**)
        {
            static_cast<std::vector<std::string>*>(out)->push_back(values[0] ? values[0] : "");
            return 0;
        },
        &names, nullptr);
    sqlite3_close(database);
    return names;
}

// Runs statements on the database (made when missing); the error, or "" when they ran.
inline std::string RunSql(const std::string& file, const std::string& sql)
{
    sqlite3* database = nullptr;
    sqlite3_open(file.c_str(), &database);
    sqlite3_busy_timeout(database, 5000);
    char* message = nullptr;
    const std::string error = sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK
                                  ? ""
                                  : (message ? message : "failed");
    sqlite3_free(message);
    sqlite3_close(database);
    return error;
}

// The first column of the first row a query gives, as text ("" when none).
inline std::string QueryText(const std::string& file, const std::string& sql)
{
    std::string text;
    sqlite3* database = nullptr;
    sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(
        database, sql.c_str(),
        [](void* out, int, char** values, char**)
        {
            *static_cast<std::string*>(out) = values[0] ? values[0] : "";
            return 1;
        },
        &text, nullptr);
    sqlite3_close(database);
    return text;
}
