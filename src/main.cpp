// Host entry: reads the host options, builds the platform, runs the
// installer and turns its ending into an exit status.
int main() { return 0; }
