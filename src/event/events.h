#pragma once

// The three events of the global event bus. None carries data.
struct UserLoggedInEvent {};
struct UserLoggedOutEvent {};
struct ExitAppEvent {};
