#pragma once

// The device's CPU clock and OSS mixer. Nothing is kept between calls.

// The clock word the control file shows, in hexadecimal; 0 when unreadable.
int getCccr();
// Sets the clock; 0 is never written.
void setCccr(int value);
// Both channels to percent clamped to 0..100; the clamped value, or -1.
int setMixerVolume(int percent);
// The mean of the two channels, or -1.
int getMixerVolume();
