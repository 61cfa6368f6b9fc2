/* The reference for the spreadsheet export: the rows of a query written with libxlsxwriter and
 * nothing else. Numbers are written as numbers, text as text, nulls are left empty; the workbook
 * uses the same constant-memory mode as the program.
 *
 *   xlsx-reference DB SQL OUT.xlsx            the rows are read first; the writing is timed
 *   xlsx-reference --stream DB SQL OUT.xlsx   each row is written as it is read; reading and
 *                                             writing are timed together, from the open on
 */

#include <sqlite3.h>
#include <xlsxwriter.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

/* One value copied out of the query. text is a heap copy, and NULL unless type is SQLITE_TEXT;
   number is filled for every type but used just for integers and floats. */
struct cell {
    int type; /* SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_NULL */
    double number;
    char *text;
};

static double now_ms(void)
{
    /* The monotonic clock does not jump when the system time is set, so the difference of two
       readings is an elapsed time. A reading of 2 s and 500000000 ns gives 2500.0. */
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int stream(const char *file, const char *sql, const char *out)
{
    const double start = now_ms();
    sqlite3 *db;
    sqlite3_stmt *stmt;
    if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK
        || sqlite3_prepare_v2(db, sql, -1, &stmt, NULL) != SQLITE_OK) {
        fprintf(stderr, "xlsx-reference: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    const int cols = sqlite3_column_count(stmt);
    /* In this mode libxlsxwriter holds one row at a time and flushes it when a later row begins,
       so cells must be written in ascending row order: the headings first, then the rows as they
       come. */
    lxw_workbook_options options = {.constant_memory = LXW_TRUE};
    lxw_workbook *wb = workbook_new_opt(out, &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, NULL);
    for (int c = 0; c < cols; ++c)
        worksheet_write_string(ws, 0, (lxw_col_t)c, sqlite3_column_name(stmt, c), NULL);
    size_t rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        /* Counted before the cells are written: row 0 holds the headings, so the first record goes
           to row 1, and after the loop rows is the number of records. */
        ++rows;
        for (int c = 0; c < cols; ++c) {
            /* Blobs and nulls match neither branch below, so their cells stay empty. */
            const int type = sqlite3_column_type(stmt, c);
            if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
                worksheet_write_number(ws, (lxw_row_t)rows, (lxw_col_t)c, sqlite3_column_double(stmt, c), NULL);
            else if (type == SQLITE_TEXT)
                worksheet_write_string(ws, (lxw_row_t)rows, (lxw_col_t)c, (const char *)sqlite3_column_text(stmt, c), NULL);
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    /* Closing assembles the file and frees the workbook, so it belongs inside the timed span. */
    if (workbook_close(wb) != LXW_NO_ERROR) {
        fputs("xlsx-reference: the workbook could not be written\n", stderr);
        return 1;
    }
    const double elapsed = now_ms() - start;
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    printf("time_ms=%.3f\npeak_rss_kb=%ld\nrows=%zu\ncolumns=%d\n", elapsed, usage.ru_maxrss, rows, cols);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 5 && strcmp(argv[1], "--stream") == 0)
        return stream(argv[2], argv[3], argv[4]);
    if (argc != 4) {
        fputs("usage: xlsx-reference [--stream] DB SQL OUT.xlsx\n", stderr);
        return 2;
    }
    sqlite3 *db;
    sqlite3_stmt *stmt;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK
        || sqlite3_prepare_v2(db, argv[2], -1, &stmt, NULL) != SQLITE_OK) {
        fprintf(stderr, "xlsx-reference: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    const int cols = sqlite3_column_count(stmt);
    /* The names are copied because SQLite's own strings go with the statement, which is finalized
       before the headings are written. */
    char **names = malloc(sizeof(char *) * cols);
    for (int c = 0; c < cols; ++c)
        names[c] = strdup(sqlite3_column_name(stmt, c));
    size_t rows = 0, capacity = 1024;
    /* One flat array, row after row: with 5 columns, row 2, column 3 is element 2 * 5 + 3 = 13.
       The capacity counts rows, not cells, and doubles from 1024 to 2048 and so on. */
    struct cell *cells = malloc(sizeof(struct cell) * capacity * cols);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        if (rows == capacity) {
            capacity *= 2;
            cells = realloc(cells, sizeof(struct cell) * capacity * cols);
        }
        for (int c = 0; c < cols; ++c) {
            struct cell *cell = &cells[rows * cols + c];
            /* The type has to be read first: once column_double or column_text has converted the
               value, SQLite leaves the result of column_type undefined. */
            cell->type = sqlite3_column_type(stmt, c);
            cell->number = sqlite3_column_double(stmt, c);
            /* SQLite's text pointer lasts only until the next step, while the cells are written
               after the whole set has been read. */
            cell->text = cell->type == SQLITE_TEXT ? strdup((const char *)sqlite3_column_text(stmt, c)) : NULL;
        }
        ++rows;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);

    const double start = now_ms();
    lxw_workbook_options options = {.constant_memory = LXW_TRUE};
    lxw_workbook *wb = workbook_new_opt(argv[3], &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, NULL);
    for (int c = 0; c < cols; ++c)
        worksheet_write_string(ws, 0, (lxw_col_t)c, names[c], NULL);
    for (size_t r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const struct cell *cell = &cells[r * cols + c];
            if (cell->type == SQLITE_INTEGER || cell->type == SQLITE_FLOAT)
                worksheet_write_number(ws, (lxw_row_t)(r + 1), (lxw_col_t)c, cell->number, NULL);
            else if (cell->type == SQLITE_TEXT)
                worksheet_write_string(ws, (lxw_row_t)(r + 1), (lxw_col_t)c, cell->text, NULL);
        }
    }
    if (workbook_close(wb) != LXW_NO_ERROR) {
        fputs("xlsx-reference: the workbook could not be written\n", stderr);
        return 1;
    }
    const double elapsed = now_ms() - start;

    /* The peak covers the whole life of the process, so here it includes the rows held in memory,
       not just the writing. */
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    printf("time_ms=%.3f\npeak_rss_kb=%ld\nrows=%zu\ncolumns=%d\n", elapsed, usage.ru_maxrss, rows, cols);
    return 0;
}
