# What window_app reports on both builds: each window cut down to the lower screen's 40 x 30
# cells, and the other framebuffers untouched.
set(CONSOLE_WINDOW_REGEX
    "too wide: window 0 0 40 30.*too tall: window 0 0 40 30.*fifty columns: window 0 0 40 30.*negative origin: window 0 0 20 10.*huge origin: window 39 29 1 1.*the other buffers are untouched")
