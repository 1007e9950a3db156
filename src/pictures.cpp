// The pictures the program carries are compiled in as Qt resources under
// ":/pictures/"; this library holds them for the program and every test.
