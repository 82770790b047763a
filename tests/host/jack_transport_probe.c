// A JACK client for the DAW-sync host test: moves the JACK transport at chosen cycles
// and records, for every cycle, the transport as all clients saw it and the plug-in's
// output in that same cycle (this client runs after the plug-in, which feeds it).
//   jack_transport_probe STEPS_FILE OUT_FILE CYCLES PLUGIN_CLIENT
// STEPS_FILE lines: "CYCLE start", "CYCLE stop" or "CYCLE locate FRAME".
// OUT_FILE: int32 period, int32 cycles, then per cycle: uint8 rolling, uint32 frame,
// period float32 left samples, period float32 right samples.
#include <jack/jack.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef struct
{
    int cycle;
    char action; // 's' start, 'p' stop, 'l' locate
    jack_nframes_t frame;
} Step;

static Step steps[256];
static int numSteps = 0;
static jack_client_t* client;
static jack_port_t* inputs[2];
static jack_nframes_t period;
static int totalCycles;
static volatile int cycle = 0;
static volatile int recording = 0;
static uint8_t* rolling;
static uint32_t* frames;
static float* samples[2];

static int process (jack_nframes_t n, void* arg)
{
    (void) arg;
    if (!recording || cycle >= totalCycles || n != period)
        return 0;

    jack_position_t pos;
    const jack_transport_state_t state = jack_transport_query (client, &pos);
    rolling[cycle] = state == JackTransportRolling;
    frames[cycle] = pos.frame;
    for (int ch = 0; ch < 2; ++ch)
        memcpy (samples[ch] + (size_t) cycle * n, jack_port_get_buffer (inputs[ch], n), sizeof (float) * n);

    for (int i = 0; i < numSteps; ++i)
        if (steps[i].cycle == cycle)
        {
            if (steps[i].action == 's')
                jack_transport_start (client);
            else if (steps[i].action == 'p')
                jack_transport_stop (client);
            else
                jack_transport_locate (client, steps[i].frame);
        }

    ++cycle;
    return 0;
}

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        fprintf (stderr, "usage: %s STEPS OUT CYCLES PLUGIN_CLIENT\n", argv[0]);
        return 2;
    }

    FILE* stepsFile = fopen (argv[1], "r");
    if (stepsFile == NULL)
        return 2;
    char word[32];
    unsigned long frame = 0;
    int at = 0;
    while (numSteps < 256 && fscanf (stepsFile, "%d %31s", &at, word) == 2)
    {
        Step s = {at, word[0] == 's' && word[2] == 'a' ? 's' : word[0] == 's' ? 'p' : 'l', 0};
        if (s.action == 'l' && fscanf (stepsFile, "%lu", &frame) == 1)
            s.frame = (jack_nframes_t) frame;
        steps[numSteps++] = s;
    }
    fclose (stepsFile);
    totalCycles = atoi (argv[3]);

    client = jack_client_open ("probe", JackNoStartServer, NULL);
    if (client == NULL)
        return 3;
    period = jack_get_buffer_size (client);
    rolling = calloc ((size_t) totalCycles, 1);
    frames = calloc ((size_t) totalCycles, sizeof (uint32_t));
    for (int ch = 0; ch < 2; ++ch)
        samples[ch] = calloc ((size_t) totalCycles * period, sizeof (float));
    inputs[0] = jack_port_register (client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    inputs[1] = jack_port_register (client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);

    jack_transport_stop (client);
    jack_transport_locate (client, 0);
    jack_set_process_callback (client, process, NULL);
    if (jack_activate (client) != 0)
        return 3;

    char port[256];
    for (int ch = 0; ch < 2; ++ch)
    {
        snprintf (port, sizeof port, "%s:audio_out_%d", argv[4], ch + 1);
        if (jack_connect (client, port, jack_port_name (inputs[ch])) != 0)
            return 4;
    }

    // The steps count cycles from here, once the plug-in feeds this client.
    recording = 1;
    while (cycle < totalCycles)
        usleep (10000);
    jack_deactivate (client);

    FILE* out = fopen (argv[2], "wb");
    if (out == NULL)
        return 5;
    const int32_t header[2] = {(int32_t) period, totalCycles};
    fwrite (header, sizeof header, 1, out);
    for (int c = 0; c < totalCycles; ++c)
    {
        fwrite (&rolling[c], 1, 1, out);
        fwrite (&frames[c], sizeof (uint32_t), 1, out);
        for (int ch = 0; ch < 2; ++ch)
            fwrite (samples[ch] + (size_t) c * period, sizeof (float), period, out);
    }
    fclose (out);
    jack_client_close (client);
    return 0;
}
