#pragma once

// Every database holds the data file's codec while it lives (a base, so that it is let go after
// everything the database owns is freed). When the last lets it go, the memory the codec keeps
// for the next save or load is freed, and the memory the allocator holds freed goes back to the
// system: a process that once saved a large file does not keep its memory.
class TDataFileCodecHold
{
protected:
    TDataFileCodecHold();
    ~TDataFileCodecHold();

public:
    TDataFileCodecHold(const TDataFileCodecHold &) = delete;
    TDataFileCodecHold &operator=(const TDataFileCodecHold &) = delete;
};
