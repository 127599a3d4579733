// Keeps the support library non-empty before it holds builders.
