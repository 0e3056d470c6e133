# What the format table app (formats_app.c) must say on both builds: every row as glibc gives it.
set(LIBC_FORMATS_REGEX "formats: 16 of 16 rows as glibc gives them\nthe app exited with code 0")
