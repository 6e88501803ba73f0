#pragma once
// The check verification service is chosen twice on one computer: by the
// server's setup ([SETUP] CHECKVERTYPE of the server's settings) and by the
// terminal's ([GENERAL] CHECKVERIFICATIONTYPE of "Quorlen.ini"). The host is
// asked with the server's; the terminal lays out its Check page by its own.
// Whichever setup saves last carries its choice to the other, so the two
// never disagree.
namespace quorlen {

class TVSKKDRini;

// The terminal's settings follow the server's service: its type is the
// server's, and the Check page is offered exactly when a service is chosen.
void AgreeTerminalWithServerCheckService(int serverCheckVerType, TVSKKDRini& terminal);

// The server of this computer takes the terminal's service when the terminal
// offers check verification with a service chosen. A terminal that is a
// client of another computer's server, or offers no check page, changes
// nothing. Raises EQuorlenError when the server's settings cannot be written.
void ShareTerminalCheckServiceWithServer(const TVSKKDRini& terminal);

}  // namespace quorlen
