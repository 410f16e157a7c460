// The table engine over SQLite.
