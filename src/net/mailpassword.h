#pragma once
// The mail server's password: kept in the desktop's secret store, never in
// the settings file. Without a secret store the user is asked once per run
// of the program, and the answer is kept in memory only.
#include <optional>
#include <string>

namespace plavoro {

class Prompter;

// The secret store's entry for a user at a server ("MAILUSER" at "MAILSERVER").
std::string MailPasswordKey(const std::string& user, const std::string& server);

// The password from the secret store; nullopt when there is none or no store.
std::optional<std::string> ReadStoredMailPassword(const std::string& user,
                                                  const std::string& server);
// Stores the password; false with the store's reason when that fails.
bool StoreMailPassword(const std::string& user, const std::string& server,
                       const std::string& password, std::string* error = nullptr);

// The password for sending: this run's answer, the secret store, or the
// user's answer to the question (kept for this run). nullopt on cancel.
std::optional<std::string> MailPassword(const std::string& user, const std::string& server,
                                        Prompter& ask);
// Keeps a password for this run (typed in the settings where no secret
// store could take it).
void RememberMailPassword(const std::string& user, const std::string& server,
                          const std::string& password);
// Forgets this run's answer (after the server refused it).
void ForgetMailPassword(const std::string& user, const std::string& server);

} // namespace plavoro
